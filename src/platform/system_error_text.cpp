// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_error.h"

#include <cerrno>

namespace tarnvik {

// Turns C library error codes into German texts in two steps: errnoReason sorts a code into a
// reason, and fileReasonText words that reason. ENOSPC, for example, becomes DiskFull and then
// "Kein Platz mehr auf dem Datenträger". The steps are separate so that platform code can map its
// own codes to a reason and share the same wording. The returned views point at string literals,
// so they stay valid for the whole run.
std::string_view fileReasonText(FileReason reason) {
    switch (reason) {
    case FileReason::NotFound:
        return "Datei oder Ordner nicht gefunden";
    case FileReason::NotAFolder:
        return "Ein Teil des Pfads ist kein Ordner";
    case FileReason::IsFolder:
        return "Ist ein Ordner";
    case FileReason::NotRegularFile:
        return "Keine gewöhnliche Datei";
    case FileReason::AccessDenied:
        return "Zugriff verweigert";
    case FileReason::ReadOnly:
        return "Schreibgeschützt";
    case FileReason::InUse:
        return "Die Datei wird von einem anderen Programm verwendet";
    case FileReason::DiskFull:
        return "Kein Platz mehr auf dem Datenträger";
    case FileReason::QuotaExceeded:
        return "Speicherkontingent überschritten";
    case FileReason::NameTooLong:
        return "Dateiname zu lang";
    case FileReason::InvalidName:
        return "Ungültiger Dateiname";
    case FileReason::TooManyLinks:
        return "Zu viele Ebenen symbolischer Links";
    case FileReason::TooManyOpenFiles:
        return "Zu viele offene Dateien";
    case FileReason::IoError:
        return "Ein-/Ausgabefehler";
    }
    // Reached only by a value that is no enumerator; without a default label, compilers can warn
    // when a new reason has no text.
    return "Unbekannter Fehler";
}

std::optional<FileReason> errnoReason(int error) {
    switch (error) {
    case ENOENT:
        return FileReason::NotFound;
    case ENOTDIR:
        return FileReason::NotAFolder;
    case EISDIR:
        return FileReason::IsFolder;
    case EACCES:
    case EPERM:
        return FileReason::AccessDenied;
    case EROFS:
        return FileReason::ReadOnly;
    case EBUSY:
        return FileReason::InUse;
    case ENOSPC:
        return FileReason::DiskFull;
    case ENAMETOOLONG:
        return FileReason::NameTooLong;
    // EMFILE is the limit of this process, ENFILE that of the whole system; both read the same to
    // the user.
    case EMFILE:
    case ENFILE:
        return FileReason::TooManyOpenFiles;
    case EIO:
        return FileReason::IoError;
    default:
        // No reason, rather than a general one, lets the caller fall back to another text.
        return std::nullopt;
    }
}

} // namespace tarnvik
