// SPDX-License-Identifier: GPL-3.0-or-later
// The address sanitizer's settings for every fuzz target, taken at start
// (ASAN_OPTIONS in the environment still overrides them).
//
// The quarantine holds freed memory back from reuse so that a use after free
// is caught. Its default of 256 MB makes every run take fresh memory, and
// the page faults and cache misses that brings cost more than the code under
// test (a third of the runs of the settings restore). A run frees far less
// than 16 MB, so a use after free within a run is still caught.

extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
