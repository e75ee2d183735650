<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>CharacterList</name>
    <message>
        <source>Alle</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>CoreText</name>
    <message>
        <source>Datei oder Ordner nicht gefunden</source>
        <translation>File or folder not found</translation>
    </message>
    <message>
        <source>Ein Teil des Pfads ist kein Ordner</source>
        <translation>A part of the path is not a folder</translation>
    </message>
    <message>
        <source>Ist ein Ordner</source>
        <translation>Is a folder</translation>
    </message>
    <message>
        <source>Keine gewöhnliche Datei</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>Zugriff verweigert</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>Schreibgeschützt</source>
        <translation>Write-protected</translation>
    </message>
    <message>
        <source>Die Datei wird von einem anderen Programm verwendet</source>
        <translation>The file is in use by another program</translation>
    </message>
    <message>
        <source>Kein Platz mehr auf dem Datenträger</source>
        <translation>No space left on the disk</translation>
    </message>
    <message>
        <source>Speicherkontingent überschritten</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Dateiname zu lang</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>Ungültiger Dateiname</source>
        <translation>Invalid file name</translation>
    </message>
    <message>
        <source>Zu viele Ebenen symbolischer Links</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>Zu viele offene Dateien</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Nicht genug Speicher</source>
        <translation>Not enough memory</translation>
    </message>
    <message>
        <source>Die Datei ist beschädigt</source>
        <translation>The file is damaged</translation>
    </message>
    <message>
        <source>Die Datei kann nicht geöffnet werden</source>
        <translation>The file cannot be opened</translation>
    </message>
    <message>
        <source>Die Datei ist zu groß für das Dateisystem</source>
        <translation>The file is too large for the file system</translation>
    </message>
    <message>
        <source>Unbekannter Fehler</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Keine neuen Verkäufe</source>
        <translation>No new sales</translation>
    </message>
    <message>
        <source>1 neuer Verkauf, %1 Credits</source>
        <translation>1 new sale, %1 credits</translation>
    </message>
    <message>
        <source>%1 neue Verkäufe, %2 Credits</source>
        <translation>%1 new sales, %2 credits</translation>
    </message>
    <message>
        <source>Die Datei %1 konnte nicht gespeichert werden: %2</source>
        <translation>The file %1 could not be saved: %2</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>Keine Treffer</source>
        <translation>No matches</translation>
    </message>
    <message>
        <source>%1 Treffer, Summe %2 Credits</source>
        <translation>%1 matches, total %2 credits</translation>
    </message>
    <message>
        <source>Suchen im Log</source>
        <translation>Find in the log</translation>
    </message>
    <message>
        <source>Suchtext</source>
        <translation>Text to find</translation>
    </message>
    <message>
        <source>Markiert die Zeilen mit diesem Text; F3 und Umschalt+F3 gehen zur nächsten und vorigen, Esc schließt die Suche.</source>
        <translation>Marks the lines holding this text; F3 and Shift+F3 go to the next and previous one, Esc closes the search.</translation>
    </message>
    <message>
        <source>Treffer</source>
        <translation>Matches</translation>
    </message>
    <message>
        <source>1 Treffer, Summe %1 Credits</source>
        <translation>1 match, total %1 credits</translation>
    </message>
    <message>
        <source>Zeile %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>Suchtext leeren</source>
        <translation>Clear the search text</translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>KW %1</source>
        <translation>Wk %1</translation>
    </message>
    <message>
        <source>KW %1/%2 (%3–%4)</source>
        <translation>Week %1/%2 (%3 – %4)</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; ist keine gültige Verlaufsdatei und bleibt unverändert.</source>
        <translation>The history &quot;%1&quot; is not a valid history file and stays unchanged.</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; wurde von einer neueren Tarnvik-Version angelegt (Version %2) und bleibt unverändert.</source>
        <translation>The history &quot;%1&quot; was made by a newer version of Tarnvik (version %2) and stays unchanged.</translation>
    </message>
    <message>
        <source>An der Stelle des Verlaufs &quot;%1&quot; liegt ein Ordner; er bleibt unverändert.</source>
        <translation>A folder lies where the history &quot;%1&quot; belongs; it stays unchanged.</translation>
    </message>
    <message>
        <source>An der Stelle des Verlaufs &quot;%1&quot; liegt keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät); sie bleibt unverändert.</source>
        <translation>Something other than a regular file (such as a pipe or a device) lies where the history &quot;%1&quot; belongs; it stays unchanged.</translation>
    </message>
    <message>
        <source>Im Ordner &quot;%1&quot; darf Tarnvik nicht schreiben, der Verlauf &quot;%2&quot; kann dort nicht geführt werden.</source>
        <translation>Tarnvik may not write in the folder &quot;%1&quot;; the history &quot;%2&quot; cannot be kept there.</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; ist von einem anderen Programm gesperrt (2 Sekunden gewartet).</source>
        <translation>The history &quot;%1&quot; is locked by another program (waited 2 seconds).</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; ist von einem anderen Programm gesperrt (2 Sekunden gewartet). Die neuen Verkäufe werden beim nächsten Mal eingetragen.</source>
        <translation>The history &quot;%1&quot; is locked by another program (waited 2 seconds). The new sales will be recorded next time.</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; ist schreibgeschützt und bleibt unverändert.</source>
        <translation>The history &quot;%1&quot; is write-protected and stays unchanged.</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; ist beschädigt. Er wurde in &quot;%2&quot; umbenannt, ein neuer Verlauf wurde angelegt.</source>
        <translation>The history &quot;%1&quot; is damaged. It was renamed to &quot;%2&quot;; a new history was started.</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; ist beschädigt und konnte nicht umbenannt werden; er bleibt unverändert.</source>
        <translation>The history &quot;%1&quot; is damaged and could not be renamed; it stays unchanged.</translation>
    </message>
    <message>
        <source>Der Verlauf &quot;%1&quot; konnte nicht gelesen oder geschrieben werden: %2.</source>
        <translation>The history &quot;%1&quot; could not be read or written: %2.</translation>
    </message>
    <message>
        <source>Die Verkäufe des Logs &quot;%1&quot; werden nicht in den Verlauf eingetragen: eine Zeile nennt einen Betrag über 2147483647 Credits.</source>
        <translation>The sales of the log &quot;%1&quot; are not recorded in the history: a line names an amount above 2147483647 credits.</translation>
    </message>
    <message>
        <source> Der Verlauf ist für diese Sitzung abgeschaltet.</source>
        <translation> The history is switched off for this session.</translation>
    </message>
    <message>
        <source>Neben dem Verlauf &quot;%1&quot; lag die Datei &quot;%2&quot;, die nicht zu ihm gehört. Sie wurde unverändert in &quot;%3&quot; umbenannt, der Verlauf selbst blieb unverändert.</source>
        <translation>The file &quot;%2&quot; lay beside the history &quot;%1&quot; and does not belong to it. It was renamed unchanged to &quot;%3&quot;; the history itself stays unchanged.</translation>
    </message>
    <message>
        <source>Neben dem Verlauf &quot;%1&quot; liegt die Datei &quot;%2&quot;, die nicht zu ihm gehört und nicht umbenannt werden konnte; beide bleiben unverändert.</source>
        <translation>The file &quot;%2&quot; lies beside the history &quot;%1&quot;, does not belong to it and could not be renamed; both stay unchanged.</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>(ohne Account)</source>
        <translation>(no account)</translation>
    </message>
    <message>
        <source>Verlauf</source>
        <translation>History</translation>
    </message>
    <message>
        <source>&amp;Für:</source>
        <translation>&amp;For:</translation>
    </message>
    <message>
        <source>Für</source>
        <translation>For</translation>
    </message>
    <message>
        <source>&amp;Tag</source>
        <translation>&amp;Day</translation>
    </message>
    <message>
        <source>Einnahmen pro Tag</source>
        <translation>Income per day</translation>
    </message>
    <message>
        <source>&amp;Woche</source>
        <translation>&amp;Week</translation>
    </message>
    <message>
        <source>Einnahmen pro Woche</source>
        <translation>Income per week</translation>
    </message>
    <message>
        <source>&amp;Monat</source>
        <translation>&amp;Month</translation>
    </message>
    <message>
        <source>Einnahmen pro Monat</source>
        <translation>Income per month</translation>
    </message>
    <message>
        <source>‹ &amp;Zurück</source>
        <translation>‹ &amp;Back</translation>
    </message>
    <message>
        <source>Zurück</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>&amp;Heute</source>
        <translation>&amp;Today</translation>
    </message>
    <message>
        <source>Zeigt den Zeitraum bis heute.</source>
        <translation>Shows the period up to today.</translation>
    </message>
    <message>
        <source>W&amp;eiter ›</source>
        <translation>&amp;Next ›</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Als &amp;CSV speichern…</source>
        <translation>Save as &amp;CSV…</translation>
    </message>
    <message>
        <source>Als CSV speichern</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <source>Zeitraum</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>Einnahmen als Balken</source>
        <translation>Income as bars</translation>
    </message>
    <message>
        <source>Einnahmen als Tabelle</source>
        <translation>Income as a table</translation>
    </message>
    <message>
        <source>Verkäufe</source>
        <translation>Sales</translation>
    </message>
    <message>
        <source>Einnahmen</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>davon über mehrere Tage</source>
        <translation>of them over several days</translation>
    </message>
    <message>
        <source>* Beim Start gefunden: Verkäufe, die geschrieben wurden, während Tarnvik nicht lief (oder bevor es das Log kannte), und deren Zeitraum mehrere Tage umfasst. Sie zählen am Tag, an dem sie gefunden wurden.</source>
        <translation>* Found at the start: sales written while Tarnvik was not running (or before it knew the log) whose time spans several days. They count on the day they were found.</translation>
    </message>
    <message>
        <source>Der Verlauf konnte nicht geöffnet werden; es gibt keine Zahlen zu zeigen.</source>
        <translation>The history could not be opened; there are no figures to show.</translation>
    </message>
    <message>
        <source>Alle Accounts</source>
        <translation>All accounts</translation>
    </message>
    <message>
        <source>(ohne Char)</source>
        <translation>(no char)</translation>
    </message>
    <message>
        <source>%1: %2 Credits, %3 Verkäufe</source>
        <translation>%1: %2 credits, %3 sales</translation>
    </message>
    <message>
        <source>, davon %1 über mehrere Tage</source>
        <translation>, %1 of them over several days</translation>
    </message>
    <message>
        <source>Gesamt</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>CSV-Dateien (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Tarnvik-Verlauf.csv</source>
        <translation>Tarnvik-History.csv</translation>
    </message>
    <message>
        <source>Der Verlauf wird noch gefüllt: die Verkäufe der zum ersten Mal gelesenen Logs werden eingetragen. Die Zahlen erscheinen, sobald das fertig ist.</source>
        <translation>The history is still being filled: the sales of the logs read for the first time are being recorded. The figures appear once that is done.</translation>
    </message>
    <message>
        <source>Trenner zwischen Balken und Tabelle</source>
        <translation>Divider between the bars and the table</translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>Anzeigen</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>Overview</name>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Char</source>
        <translation>Char</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Zeilen</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>Verkäufe</source>
        <translation>Sales</translation>
    </message>
    <message>
        <source>Einnahmen</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Letzte Änderung</source>
        <translation>Last change</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Gesamt</source>
        <translation>All accounts</translation>
    </message>
    <message>
        <source>Summe</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>1 Log nicht lesbar</source>
        <translation>1 log unreadable</translation>
    </message>
    <message>
        <source>%1 Logs nicht lesbar</source>
        <translation>%1 logs unreadable</translation>
    </message>
</context>
<context>
    <name>OverviewWindow</name>
    <message>
        <source>Übersicht</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>&amp;Versteckte Accounts zeigen</source>
        <translation>Show &amp;hidden accounts</translation>
    </message>
    <message>
        <source>&amp;Aktualisieren</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>Als &amp;CSV speichern…</source>
        <translation>Save as &amp;CSV…</translation>
    </message>
    <message>
        <source>&amp;Kopieren</source>
        <translation>C&amp;opy</translation>
    </message>
    <message>
        <source>A&amp;bbrechen</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Übersicht aller Shops</source>
        <translation>Overview of all shops</translation>
    </message>
    <message>
        <source>Eine Zeile je Char, eine Summe je Account und die Gesamtsumme; ein Doppelklick zeigt den Char im Hauptfenster.</source>
        <translation>One row per char, a total per account and the total of all; a double click shows the char in the main window.</translation>
    </message>
    <message>
        <source>Fortschritt</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Kopiert die gewählten Zeilen.</source>
        <translation>Copies the selected rows.</translation>
    </message>
    <message>
        <source>Speichert die Tabelle als CSV-Datei.</source>
        <translation>Saves the table as a CSV file.</translation>
    </message>
    <message>
        <source>Die Logs haben sich geändert; „Aktualisieren“ liest sie neu.</source>
        <translation>The logs have changed; “Refresh” reads them again.</translation>
    </message>
    <message>
        <source>%1 von %2 Logs gelesen</source>
        <translation>%1 of %2 logs read</translation>
    </message>
    <message>
        <source>Logs werden gelesen…</source>
        <translation>Reading logs…</translation>
    </message>
    <message>
        <source>Abgebrochen</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>Der Account %1 ist versteckt und im Hauptfenster nicht wählbar.</source>
        <translation>The account %1 is hidden and cannot be chosen in the main window.</translation>
    </message>
    <message>
        <source>CSV-Dateien (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Tarnvik-Übersicht.csv</source>
        <translation>Tarnvik-Overview.csv</translation>
    </message>
</context>
<context>
    <name>PrefsChoiceDialog</name>
    <message>
        <source>unbekannt</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>Tarnvik hat mehrere Ordner mit Accounts gefunden. Bitte wählen Sie den Ordner aus, den Tarnvik nehmen soll:</source>
        <translation>Tarnvik found several folders with accounts. Please choose the folder Tarnvik shall take:</translation>
    </message>
    <message>
        <source>Ordner</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>Accounts</translation>
    </message>
    <message>
        <source>Letzte Änderung</source>
        <translation>Last change</translation>
    </message>
    <message>
        <source>Ordner mit Accounts</source>
        <translation>Folders with accounts</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Die Accounts liegen in %1; Tarnvik nimmt diesen Ordner.</source>
        <translation>The accounts are in %1; Tarnvik takes this folder.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Sie haben kein Verzeichnis angegeben, bitte wählen sie über den Punkt Optionen ein Verzeichnis aus</source>
        <translation>You have not given a folder; please choose one with the Options menu</translation>
    </message>
    <message>
        <source>Der Ordner %1 enthält keine Accounts. Bitte wählen Sie den Prefs-Ordner des Spiels oder den Ordner, in dem er liegt.</source>
        <translation>The folder %1 holds no accounts. Please choose the game&apos;s Prefs folder or the folder it lies in.</translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation>&amp;Account</translation>
    </message>
    <message>
        <source>Acc &amp;verstecken</source>
        <translation>&amp;Hide acc.</translation>
    </message>
    <message>
        <source>Or&amp;ggebühr:</source>
        <translation>Org f&amp;ee:</translation>
    </message>
    <message>
        <source>&amp;Charname:</source>
        <translation>Char &amp;name:</translation>
    </message>
    <message>
        <source>O&amp;k</source>
        <translation>O&amp;K</translation>
    </message>
    <message>
        <source>Einnahmen:</source>
        <translation>Income:</translation>
    </message>
    <message>
        <source>An die Org gehen:</source>
        <translation>To the org:</translation>
    </message>
    <message>
        <source>Gewinn:</source>
        <translation>Profit:</translation>
    </message>
    <message>
        <source>Ak&amp;tualisieren</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>Das Log hat sich geändert – „Aktualisieren“ liest es neu.</source>
        <translation>The log has changed – “Refresh” reads it again.</translation>
    </message>
    <message>
        <source>&amp;Datei</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Optionen</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>Anarchy Online &amp;Verzeichnis</source>
        <translation>Anarchy Online &amp;folder</translation>
    </message>
    <message>
        <source>&amp;Alle Accounts anzeigen</source>
        <translation>Show &amp;all accounts</translation>
    </message>
    <message>
        <source>Ü&amp;bersicht…</source>
        <translation>O&amp;verview…</translation>
    </message>
    <message>
        <source>&amp;Prefs-Ordner wählen…</source>
        <translation>Choose &amp;Prefs folder…</translation>
    </message>
    <message>
        <source>&amp;Nach neuen Chars suchen</source>
        <translation>Look for &amp;new chars</translation>
    </message>
    <message>
        <source>A&amp;utomatisch aktualisieren</source>
        <translation>Auto-&amp;refresh</translation>
    </message>
    <message>
        <source>Tarnvik kennt höchstens 100 Accounts und 100 Chars je Account. Nicht aufgenommen wurden:</source>
        <translation>Tarnvik knows at most 100 accounts and 100 chars per account. Left out were:</translation>
    </message>
    <message>
        <source>
Accounts: </source>
        <translation>
Accounts: </translation>
    </message>
    <message>
        <source>
Chars: </source>
        <translation>
Chars: </translation>
    </message>
    <message>
        <source>Diese Ordnernamen enthalten einen Zeilenumbruch, können nicht gespeichert werden und wurden nicht aufgenommen:</source>
        <translation>These folder names hold a line break, cannot be stored and were left out:</translation>
    </message>
    <message>
        <source>Sie haben noch kein Anarchy Online Verzeichnis ausgewählt, bitte holen Sie das nach</source>
        <translation>You have not chosen an Anarchy Online folder yet; please do so</translation>
    </message>
    <message>
        <source>Bitte wählen Sie das Anarchy Online Verzeichnis aus</source>
        <translation>Please choose the Anarchy Online folder</translation>
    </message>
    <message>
        <source>Prefs-Ordner wählen</source>
        <translation>Choose the Prefs folder</translation>
    </message>
    <message>
        <source>Keine neuen Chars gefunden</source>
        <translation>No new chars found</translation>
    </message>
    <message>
        <source>1 neuer Char gefunden</source>
        <translation>1 new char found</translation>
    </message>
    <message>
        <source>%1 neue Chars gefunden</source>
        <translation>%1 new chars found</translation>
    </message>
    <message>
        <source>Die Einstellungen konnten nicht gespeichert werden. Trotzdem beenden?</source>
        <translation>The settings could not be saved. Quit anyway?</translation>
    </message>
    <message>
        <source> … und %1 weitere</source>
        <translation> … and %1 more</translation>
    </message>
    <message>
        <source>Der Char %1 hat nichts verkauft</source>
        <translation>The char %1 has sold nothing</translation>
    </message>
    <message>
        <source>&amp;Sprache</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>Chars</source>
        <translation>Chars</translation>
    </message>
    <message>
        <source>Die Chars des Accounts; „Alle“ zeigt die Logs aller Chars zusammen.</source>
        <translation>The account&apos;s chars; “All” shows the logs of all chars together.</translation>
    </message>
    <message>
        <source>Shop-Log</source>
        <translation>Shop log</translation>
    </message>
    <message>
        <source>Die Verkäufe des gewählten Chars, eine Zeile je Verkauf; Strg+F sucht darin.</source>
        <translation>The sales of the chosen char, one line per sale; Ctrl+F finds in them.</translation>
    </message>
    <message>
        <source>Trenner zwischen Chars und Shop-Log</source>
        <translation>Divider between chars and shop log</translation>
    </message>
    <message>
        <source>Account und Einnahmen</source>
        <translation>Account and income</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Der Account, dessen Chars die Liste zeigt.</source>
        <translation>The account whose chars the list shows.</translation>
    </message>
    <message>
        <source>Orggebühr</source>
        <translation>Org fee</translation>
    </message>
    <message>
        <source>Der Anteil der Einnahmen in Prozent, der an die Org geht.</source>
        <translation>The share of the income in percent that goes to the org.</translation>
    </message>
    <message>
        <source>Charname</source>
        <translation>Char name</translation>
    </message>
    <message>
        <source>Der Name, unter dem die Liste den gewählten Char zeigt; „Ok“ übernimmt ihn.</source>
        <translation>The name the list shows the chosen char by; “OK” takes it.</translation>
    </message>
    <message>
        <source>Nimmt den gewählten Account aus der Liste; „Alle Accounts anzeigen“ holt ihn zurück.</source>
        <translation>Takes the chosen account off the list; “Show all accounts” brings it back.</translation>
    </message>
    <message>
        <source>Liest das Log neu.</source>
        <translation>Reads the log again.</translation>
    </message>
    <message>
        <source>Einnahmen</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>An die Org</source>
        <translation>To the org</translation>
    </message>
    <message>
        <source>Gewinn</source>
        <translation>Profit</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>Accounts</translation>
    </message>
    <message>
        <source>B&amp;enachrichtigungen</source>
        <translation>No&amp;tifications</translation>
    </message>
    <message>
        <source>Ver&amp;lauf…</source>
        <translation>&amp;History…</translation>
    </message>
</context>
</TS>
