#include "support/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnvik::testing {

TempTree::TempTree() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarnvik-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    root_ = templ;
}

TempTree::~TempTree() {
    std::error_code ec;
    // Make everything writable again so that tests which took rights away
    // still clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
}

std::string TempTree::path(std::string_view relative) const {
    if (relative.empty())
        return root_;
    return root_ + "/" + std::string(relative);
}

std::string TempTree::write(std::string_view relative, std::string_view bytes) const {
    const std::string p = path(relative);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::string TempTree::mkdir(std::string_view relative) const {
    const std::string p = path(relative);
    std::filesystem::create_directories(p);
    return p;
}

std::string TempTree::read(std::string_view relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tarnvik::testing
