// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/filesystem.h"

#include <cstddef>
#include <set>

namespace tarnvik::fs::detail {

// Whether a folder walk passes by the folder `id` at `depth` below its start
// without counting it as met again: a folder outside the search, the start
// folder or a folder that holds it (`above`: a link there would walk the
// start's whole surroundings, the file system's root for one, and come back
// into the start as a loop), or one of the start's subfolders met further
// down (it is searched under its own path) or a second time under another
// name. Shared by the walks of both platforms, which keep their folder sets
// in containers of their own.
template <class Start, class Ids>
bool walkPassesBy(const FolderId& id, std::size_t depth, const Start& start,
                  const std::set<FolderId>& outside, const Ids& above, const Ids& startFolders,
                  const Ids& visited) {
    if (depth == 0)
        return false;
    if (id == start || outside.count(id) != 0 || above.count(id) != 0)
        return true;
    return startFolders.count(id) != 0 && (depth > 1 || visited.count(id) != 0);
}

} // namespace tarnvik::fs::detail
