#include "wine/CrashTrace.h"

#include "support/Spawn.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace
{

// Where the program file asks to be loaded: an offset from the module's
// base then becomes an address in the file's own terms.
std::uint64_t ImageBase(const std::string& Program)
{
    std::ifstream file(Program, std::ios::binary);
    std::uint32_t header = 0;
    file.seekg(0x3c);
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    // The signature (4), the file header (20), then the optional header of
    // a 64-bit image, whose base stands at 24 in it.
    std::uint64_t base = 0;
    file.seekg(header + 4 + 20 + 24);
    file.read(reinterpret_cast<char*>(&base), sizeof base);
    return file ? base : 0;
}

} // namespace

std::string Symbolized(const std::string& Trace, const std::string& Program)
{
    const std::string name = std::filesystem::path(Program).filename().string();
    const std::uint64_t base = ImageBase(Program);
    // The program's symbols by address, its file-local functions among them
    // (a build without debugging information has those, not lines).
    std::map<std::uint64_t, std::string> symbols;
    std::istringstream listed(
        RunCaptured({"x86_64-w64-mingw32-nm", "-C", "--defined-only", Program}).Out);
    for (std::string line; std::getline(listed, line);) {
        if (line.size() > 19 && (line[17] == 't' || line[17] == 'T'))
            symbols[std::stoull(line.substr(0, 16), nullptr, 16)] = line.substr(19);
    }
    static const std::regex frame(R"(^\s+(\S+)\+0x([0-9a-f]+)\r?$)");
    std::istringstream lines(Trace);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        out += line + "\n";
        std::smatch m;
        if (!std::regex_match(line, m, frame) || m.str(1) != name)
            continue;
        const auto after = symbols.upper_bound(base + std::stoull(m.str(2), nullptr, 16));
        if (after != symbols.begin())
            out += "    " + std::prev(after)->second + "\n";
    }
    return out;
}

std::string CoreStacks(const std::string& Folder)
{
    std::vector<std::string> cores;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, ignored)) {
        const std::string file = entry.path().filename().string();
        if (file == "core" || file.rfind("core.", 0) == 0)
            cores.push_back(entry.path().string());
    }
    std::string stacks;
    for (const std::string& core : cores) {
        // The program that dumped it, for its symbols and its libraries': a
        // Wine process is Wine's loader, whatever the preloader mapped first.
        std::istringstream mappings(
            RunCaptured({"gdb", "-batch", "-c", core, "-ex", "info proc mappings"}).Out);
        std::string program;
        for (std::string line; std::getline(mappings, line);) {
            const auto slash = line.find(" /");
            if (slash == std::string::npos)
                continue;
            const std::string path = line.substr(slash + 1);
            if (program.empty() || path.ends_with("/wine64"))
                program = path;
        }
        std::vector<std::string> command{"gdb", "-batch"};
        if (!program.empty())
            command.push_back(program);
        command.insert(command.end(), {"-c", core, "-ex", "thread apply all bt"});
        const RunResult gdb = RunCaptured(command);
        stacks += core + ":\n" + gdb.Out + gdb.Err;
        std::filesystem::remove(core, ignored);
    }
    return stacks;
}
