/*
 * Turns a DOS name into the path of a Linux file. Backslashes become slashes and the path is tried
 * exactly as spelled; only when nothing stands there is its directory scanned for an entry equal
 * but for ASCII case. Only the last component is matched that way, so the directories before it
 * must be spelled as on disk. Creating runs the same search first, so an existing file is reused
 * under its own spelling.
 */
#include "dosname.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "dos_errors.h"

namespace pc {

std::string dos_to_unix_path(std::string_view name) {
    std::string p(name);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

void split_unix_path(const std::string& path, std::string& dir, std::string& base) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        base = path;
    } else {
        // The slash stays with the directory, so dir + base gives the path back: "A/B.TXT" splits
        // into "A/" and "B.TXT", "/X" into "/" and "X".
        dir = path.substr(0, slash + 1);
        base = path.substr(slash + 1);
    }
}

static char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool dos_name_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

int resolve_existing(std::string_view name, std::string& path) {
    std::string p = dos_to_unix_path(name);
    if (p.empty()) return DOS_FILE_NOT_FOUND;
    struct stat st;
    // lstat does not follow a final link, so a link counts as existing even when its target is
    // gone.
    if (::lstat(p.c_str(), &st) == 0) {
        path = p;
        return DOS_OK;
    }
    int err = errno;
    if (err != ENOENT) {
        if (err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP) return DOS_PATH_NOT_FOUND;
        return dos_error_from_errno(err);
    }
    std::string dir, base;
    split_unix_path(p, dir, base);
    if (base.empty()) return DOS_PATH_NOT_FOUND;  // "dir/" naming no directory
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        err = errno;
        return (err == ENOENT || err == ENOTDIR) ? DOS_PATH_NOT_FOUND : DOS_FILE_NOT_FOUND;
    }
    // Several entries may differ only in case; take the least in byte order
    // so that the same name always resolves to the same file.
    std::string best;
    bool found = false;
    while (struct dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (dos_name_equal(n, base) && (!found || n < best)) {
            best = n;
            found = true;
        }
    }
    ::closedir(d);
    if (!found) return DOS_FILE_NOT_FOUND;
    path = dir + best;
    return DOS_OK;
}

int resolve_for_create(std::string_view name, std::string& path) {
    int r = resolve_existing(name, path);
    // Only error 2 frees the name for a new file; error 3 and the others go back to the caller.
    if (r == DOS_FILE_NOT_FOUND && !name.empty()) {
        path = dos_to_unix_path(name);
        return DOS_OK;
    }
    return r;
}

std::string shadow_name_for(const std::string& path) {
    std::string dir, base;
    split_unix_path(path, dir, base);
    return dir + "." + base + ".new";
}

}  // namespace pc
