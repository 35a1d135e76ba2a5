// Which font directories the host's fontconfig configuration names. The XML
// files are read with expat; only <dir> and <include> matter here.
#include <dirent.h>
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "text/font_db.hpp"

namespace tessivor_text {

namespace {

constexpr const char* SYSTEM_DIR = "/etc/fonts";
// The limit is 16 MiB. read_small_file rejects larger files whole, both by their stated size and
// while reading, in case a file grows.
constexpr size_t MAX_CONFIG_BYTES = 16 << 20;

std::optional<std::string> env_var(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A directory variable set to the empty text is unset: joined with a relative
// path it would name files in the working directory.
std::optional<std::string> dir_var(const char* name) {
    std::optional<std::string> v = env_var(name);
    return v && !v->empty() ? v : std::nullopt;
}

std::string join(const std::string& dir, const std::string& rel) {
    // An empty dir leaves rel unchanged, and a trailing slash is not doubled: join("/etc/fonts/",
    // "a.conf") gives "/etc/fonts/a.conf".
    if (dir.empty() || dir.back() == '/') return dir + rel;
    return dir + "/" + rel;
}

std::string parent_dir(const std::string& path) {
    size_t slash = path.rfind('/');
    // "a.conf" gives ".", "/a.conf" gives "/", and "/etc/fonts/fonts.conf" gives "/etc/fonts".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> real_path(const std::string& path) {
    // realpath with a null buffer allocates with malloc, which the unique_ptr frees. It fails for
    // a path that does not exist.
    std::unique_ptr<char, decltype(&std::free)> rp(realpath(path.c_str(), nullptr), &std::free);
    if (!rp) return std::nullopt;
    return std::string(rp.get());
}

// The whole of a regular file, or nothing. Opened without blocking, so that
// a FIFO or a device named here is skipped rather than waited on.
std::optional<std::string> read_small_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string out;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= MAX_CONFIG_BYTES;
    char buf[65536];
    while (ok) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) ok = false;
        // A read of zero bytes is the end of the file. A negative one has already cleared ok
        // above.
        if (n <= 0) break;
        out.append(buf, size_t(n));
        if (out.size() > MAX_CONFIG_BYTES) ok = false;
    }
    close(fd);
    if (!ok) return std::nullopt;
    return out;
}

struct Element {
    bool is_dir;  // else <include>
    std::string prefix;
    std::string text;
};

// The <dir> and <include> children of <fontconfig>, in document order.
struct ParseState {
    // depth counts open elements: the root is at 1, and the elements kept here are at 2.
    int depth = 0;
    bool in_root = false;
    std::optional<Element> current;
    std::vector<Element> elements;
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* st = static_cast<ParseState*>(data);
    ++st->depth;
    std::string_view n(name);
    // Only a document whose root is <fontconfig> contributes anything.
    if (st->depth == 1) st->in_root = n == "fontconfig";
    if (st->depth == 2 && st->in_root && (n == "dir" || n == "include")) {
        Element e{n == "dir", {}, {}};
        // expat passes attributes as name and value pairs, ended by a null name.
        for (const XML_Char** a = atts; a && a[0]; a += 2)
            if (std::string_view(a[0]) == "prefix") e.prefix = a[1];
        st->current = std::move(e);
    }
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto* st = static_cast<ParseState*>(data);
    // Elements nested inside a <dir> or <include> close at depth 3, so only the element's own end
    // tag finishes it. on_text likewise ignores their text.
    if (st->depth == 2 && st->current) {
        st->elements.push_back(std::move(*st->current));
        st->current.reset();
    }
    --st->depth;
}

void XMLCALL on_text(void* data, const XML_Char* s, int len) {
    auto* st = static_cast<ParseState*>(data);
    if (st->current && st->depth == 2) st->current->text.append(s, size_t(len));
}

std::optional<std::vector<Element>> parse_config(const std::string& xml) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    // XML_Parse takes an int length, so larger inputs are refused.
    if (!parser || xml.size() > size_t(INT32_MAX)) return std::nullopt;
    ParseState st;
    XML_SetUserData(parser.get(), &st);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    // The whole document is passed as the final chunk. Any malformed XML rejects the file,
    // including the elements before the error.
    if (XML_Parse(parser.get(), xml.data(), int(xml.size()), 1) != XML_STATUS_OK) return std::nullopt;
    for (Element& e : st.elements) {
        // Surrounding spaces, tabs and line breaks are trimmed: "\n  /usr/share/fonts \n" becomes
        // "/usr/share/fonts".
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (!e.text.empty() && space(e.text.back())) e.text.pop_back();
        e.text.erase(e.text.begin(), std::find_if_not(e.text.begin(), e.text.end(), space));
    }
    return st.elements;
}

class ConfigReader {
public:
    explicit ConfigReader(const FontEnv& env) : env_(env) {}

    // Reads one file (or, for a directory, its [0-9]*.conf files in name
    // order), each at most once. False when it could not be read or parsed.
    bool read(const std::string& path) {
        // Paths are resolved first, so one file reached through different links or relative names
        // is read only once.
        std::optional<std::string> real = real_path(path);
        if (!real) return false;
        struct stat st;
        if (stat(real->c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) return read_directory(*real);
        // A file already read returns true without being read again, which also ends include
        // cycles.
        if (!read_files_.insert(*real).second) return true;
        std::optional<std::string> xml = read_small_file(*real);
        if (!xml) return false;
        std::optional<std::vector<Element>> elements = parse_config(*xml);
        if (!elements) return false;
        for (const Element& e : *elements) {
            if (e.text.empty()) continue;
            if (e.is_dir) {
                // This is set even when the directory cannot be resolved. A configuration that
                // names only unresolvable directories therefore still replaces the default list.
                named_dir_ = true;
                if (std::optional<std::string> dir = resolve_dir(e, *real)) dirs_.push_back(*dir);
            } else if (std::optional<std::string> inc = resolve_include(e, *real)) {
                // An include that fails is ignored. Reading it in place keeps the directories in
                // document order, with those of included files where the include stood.
                read(*inc);
            }
        }
        return true;
    }

    bool named_dir() const { return named_dir_; }
    const std::vector<std::string>& dirs() const { return dirs_; }

    std::optional<std::string> config_home() const {
        if (env_.xdg_config_home) return env_.xdg_config_home;
        if (env_.home) return join(*env_.home, ".config");
        return std::nullopt;
    }

private:
    bool read_directory(const std::string& dir) {
        // The directory itself is also recorded, so a directory included twice is listed only
        // once.
        if (!read_files_.insert(dir).second) return true;
        DIR* d = opendir(dir.c_str());
        if (!d) return false;
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The name must be at least six characters long. "10-hinting.conf" is kept, while
            // "fonts.conf" and ".conf" are skipped.
            if (name.size() > 5 && name[0] >= '0' && name[0] <= '9' && name.ends_with(".conf"))
                names.push_back(name);
        }
        closedir(d);
        // The sort is by bytes, so "10-a.conf" comes before "9-b.conf".
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) read(join(dir, name));
        return true;
    }

    // "~" against HOME (nothing without HOME), other relative paths against base.
    std::optional<std::string> expand(const std::string& path, const std::optional<std::string>& base) const {
        // With HOME=/home/u, "~/fonts" becomes "/home/u/fonts".
        if (path.starts_with("~")) {
            if (!env_.home) return std::nullopt;
            return *env_.home + path.substr(1);
        }
        if (path.starts_with("/") || !base) return path;
        return join(*base, path);
    }

    std::optional<std::string> data_home() const {
        if (env_.xdg_data_home) return env_.xdg_data_home;
        if (env_.home) return join(*env_.home, ".local/share");
        return std::nullopt;
    }

    std::optional<std::string> resolve_dir(const Element& e, const std::string& file) const {
        // An xdg directory is joined to the data home and is never expanded for "~".
        if (e.prefix == "xdg") {
            std::optional<std::string> base = data_home();
            if (!base) return std::nullopt;
            return join(*base, e.text);
        }
        if (e.prefix == "relative") return expand(e.text, parent_dir(file));
        return expand(e.text, std::nullopt);  // relative to the working directory
    }

    std::optional<std::string> resolve_include(const Element& e, const std::string& file) const {
        if (e.prefix == "xdg") {
            std::optional<std::string> base = config_home();
            if (!base) return std::nullopt;
            return join(*base, e.text);
        }
        if (e.prefix == "relative") return expand(e.text, parent_dir(file));
        // An include with no prefix is taken relative to the system directory.
        return expand(e.text, std::string(SYSTEM_DIR));
    }

    const FontEnv& env_;
    std::set<std::string> read_files_;
    std::vector<std::string> dirs_;
    bool named_dir_ = false;
};

}  // namespace

FontEnv FontEnv::from_process() {
    // FONTCONFIG_FILE goes through env_var rather than dir_var, so it counts as set even when
    // empty.
    return FontEnv{env_var("FONTCONFIG_FILE"), dir_var("HOME"), dir_var("XDG_CONFIG_HOME"), dir_var("XDG_DATA_HOME"),
                   dir_var("XDG_CACHE_HOME")};
}

std::vector<std::string> font_directories(const FontEnv& env) {
    ConfigReader reader(env);
    // An explicit file replaces both the user and the system configuration.
    if (env.fontconfig_file) {
        reader.read(*env.fontconfig_file);
    } else {
        std::optional<std::string> user = reader.config_home();
        // local.conf is read only when there is no config home or the user's fonts.conf cannot be
        // read. fonts.conf is read in either case.
        if (!user || !reader.read(join(*user, "fontconfig/fonts.conf"))) reader.read(join(SYSTEM_DIR, "local.conf"));
        reader.read(join(SYSTEM_DIR, "fonts.conf"));
    }
    // Once any <dir> is seen, only the configured directories are used, even if that list is
    // empty.
    if (reader.named_dir()) return reader.dirs();
    std::vector<std::string> dirs = {"/usr/share/fonts/", "/usr/local/share/fonts/"};
    if (env.home) {
        dirs.push_back(join(*env.home, ".fonts"));
        dirs.push_back(join(*env.home, ".local/share/fonts"));
    }
    return dirs;
}

}  // namespace tessivor_text
