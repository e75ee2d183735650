// SPDX-License-Identifier: GPL-3.0-or-later
// The one-pattern search on top of each platform's walk for several patterns.
#include "platform/filesystem.h"

#include "platform/text.h"

namespace tarnvik::fs {

void FindFiles(std::string_view pattern, std::vector<std::string>& list) {
    const auto delim = pattern.rfind(PathDelim);
    const std::string_view folder =
        delim == std::string_view::npos ? std::string_view{} : pattern.substr(0, delim + 1);
    const std::string_view namePart =
        delim == std::string_view::npos ? pattern : pattern.substr(delim + 1);
    if (namePart.empty())
        return;
    std::vector<std::vector<std::string>> lists(1);
    lists[0] = std::move(list);
    FindFilesEach(folder, {namePart}, lists);
    list = std::move(lists[0]);
}

} // namespace tarnvik::fs
