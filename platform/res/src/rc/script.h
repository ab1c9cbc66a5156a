#pragma once
// The resource-script compiler's model and its two steps: parsing a script
// (the subset of the .rc language the programs use) and writing C++ tables.
//
// Supported: #include of a resource.h, #define/#undef, #if/#ifdef/#ifndef/
// #elif/#else/#endif, #pragma code_page; LANGUAGE; STRINGTABLE; DIALOG and
// DIALOGEX with CONTROL and the standard control statements; MENU and
// MENUEX; ICON, BITMAP, CURSOR, RCDATA and named types from files. Blocks
// the programs never read (VERSIONINFO, TEXTINCLUDE, DESIGNINFO, TOOLBAR,
// ACCELERATORS, inline data) are skipped.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kdx::rc {

// A resource name or type: a number, or a name (upper-cased, as the loader does).
struct Name {
    int id = -1;
    std::wstring text;
    bool operator<(const Name& o) const { return id != o.id ? id < o.id : text < o.text; }
};

struct Control {
    std::wstring className;
    std::wstring text;
    int textId = -1;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0, exStyle = 0;
};

struct Dialog {
    Name name;
    uint16_t language = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0, exStyle = 0;
    std::wstring caption, className, fontFace;
    bool hasFont = false;
    int menuId = 0;
    int pointSize = 0, weight = 0, italic = 0, charSet = 1;
    std::vector<Control> controls;
};

struct MenuItem {
    std::wstring text;
    int id = 0;
    uint32_t flags = 0;  // MF_ values
    std::vector<MenuItem> children;
};

struct Menu {
    Name name;
    uint16_t language = 0;
    std::vector<MenuItem> items;
};

struct FileResource {
    Name type, name;
    uint16_t language = 0;
    std::string path;     // as the script names it
    std::string fromDir;  // the folder of the script that names it
};

struct Script {
    std::map<uint32_t, std::wstring> strings;
    std::vector<Dialog> dialogs;
    std::vector<Menu> menus;
    std::vector<FileResource> files;
    std::vector<std::string> dependencies;  // every file read, for the build's dependency list
};

// Reads an included file or a referenced resource file: the resolved path
// and its bytes; false when it does not exist.
using FileReader =
    std::function<bool(const std::string& wanted, const std::string& fromDir, std::string& path, std::string& bytes)>;

// Largest script (with its includes) and nesting we accept.
constexpr size_t kMaxScriptBytes = 8u << 20;

// Parses `text` (the bytes of the file at `path`). On failure answers false
// with "file:line: message" in `error`.
bool ParseScript(const std::string& text, const std::string& path, const FileReader& reader, Script& out,
                 std::string& error);

// Bytes to text: UTF-16LE or UTF-8 (with or without a byte-order mark), else
// the given code page (936 unless the script says otherwise).
std::wstring DecodeScriptText(const std::string& bytes, int codePage);

// The C++ source of the tables, registering them under `module` at load time.
// Reads the resource files through `reader`; false with `error` when one is missing.
bool GenerateCpp(const Script& script, const std::string& module, bool program, const FileReader& reader,
                 std::string& out, std::string& error);

// The standard binary menu template of a menu (as LoadMenuIndirect reads it).
std::vector<uint8_t> MenuTemplateBytes(const std::vector<MenuItem>& items);

// The scripts one program compiles all register as the program's resources,
// and a lookup takes the first set that has the id: a second definition with
// other content is silently never seen. Each clash is one line naming the
// resource and both scripts. The same content twice is no clash; neither are
// binary resources of different languages (the loader chooses by language).
// Dialogs and menus compare by what they show, binary resources by their
// files' bytes (read through `reader`).
struct ScriptFile {
    std::string path;
    Script script;
};
std::vector<std::string> FindIdClashes(const std::vector<ScriptFile>& scripts, const FileReader& reader);

}  // namespace kdx::rc
