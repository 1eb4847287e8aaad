// SPDX-License-Identifier: MIT
// cidbox.def against cidbox.h: the same five operations, the first four at
// the ordinals programs are bound to, BX_Free by name only.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Reads the export list and the header as text and compares what each declares, using regular
// expressions instead of a build. One parser turns the .def file into a map of names to ordinals,
// the other collects the header's function names, and the tests hold both against fixed
// expectations and against each other. A file that cannot be opened yields empty text, which then
// fails the comparisons.
std::string slurp(const char* path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Export name -> ordinal (nothing for by-name exports), from the EXPORTS
// section; comments start with ';'.
std::map<std::string, std::optional<int>> defExports(const std::string& text, std::string* library)
{
    std::map<std::string, std::optional<int>> out;
    std::istringstream in(text);
    std::string line;
    bool inExports = false;
    // Group 1 is the name, 2 the ordinal if given, 3 the NONAME keyword. The trailing \s* also
    // takes the carriage return of a CRLF file.
    const std::regex entry(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)(?:\s*@\s*(\d+))?(\s+NONAME)?\s*$)");
    const std::regex lib(R"(^\s*LIBRARY\s+(\S+)\s*$)");
    while (std::getline(in, line)) {
        // Without a ';' find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find(';'));
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::smatch m;
        if (std::regex_match(line, m, lib)) {
            *library = m[1];
            continue;
        }
        if (std::regex_match(line, std::regex(R"(^\s*EXPORTS\s*$)"))) {
            inExports = true;
            continue;
        }
        EXPECT_TRUE(inExports && std::regex_match(line, m, entry)) << "unexpected line: " << line;
        // EXPECT_TRUE records a failure but does not return, so the condition is tested again
        // before the groups in m are read.
        if (!inExports || !std::regex_match(line, m, entry))
            continue;
        EXPECT_FALSE(m[3].matched) << "NONAME would hide " << m[1] << " from binding by name";
        EXPECT_EQ(out.count(m[1]), 0u) << "exported twice: " << m[1];
        // "BX_Init @1" is stored as 1, a bare "BX_Free" as nullopt, so gaining or losing an
        // ordinal changes the map.
        out[m[1]] = m[2].matched ? std::optional<int>(std::stoi(m[2])) : std::nullopt;
    }
    return out;
}

// Names of the functions the header declares with CIDBOX_API.
std::set<std::string> headerFunctions(const std::string& text)
{
    std::set<std::string> names;
    // The return type and the opening parenthesis are required, which keeps the macro's own
    // #define lines out.
    const std::regex decl(R"(CIDBOX_API\s+int32_t\s+CIDBOX_CALL\s+([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(ContractFiles, HeaderDeclaresTheFiveOperations)
{
    EXPECT_EQ(headerFunctions(slurp(CIDBOX_HEADER_PATH)),
              (std::set<std::string>{"BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID",
                                     "BX_Free"}));
}

TEST(ContractFiles, DefFileExportsTheHeadersOperationsAtTheirOrdinals)
{
    std::string library;
    const auto exports = defExports(slurp(CIDBOX_DEF_PATH), &library);
    EXPECT_EQ(library, "cidbox");
    const std::map<std::string, std::optional<int>> expected = {{"BX_Init", 1},
                                                                {"BX_GetCount", 3},
                                                                {"BX_ReceiveCID", 23},
                                                                {"BX_SetType", 66},
                                                                {"BX_Free", std::nullopt}};
    EXPECT_EQ(exports, expected);
    std::set<std::string> names;
    for (const auto& [name, ordinal] : exports)
        names.insert(name);
    // Ties the map to the header itself, so an operation added to only one of the two files fails
    // here.
    EXPECT_EQ(names, headerFunctions(slurp(CIDBOX_HEADER_PATH)));
}

TEST(ContractFiles, HeaderKeepsTheBufferLimitAndDeviceTypes)
{
    const std::string h = slurp(CIDBOX_HEADER_PATH);
    // The \b stops a longer number such as 150 from passing as 15.
    EXPECT_TRUE(std::regex_search(h, std::regex(R"(#define\s+CIDBOX_NUMBER_MAX\s+15\b)")));
    EXPECT_TRUE(std::regex_search(h, std::regex(R"(#define\s+CIDBOX_BUFFER_SIZE\s+16\b)")));
    for (const char* t : {"KA1/LX1", "KA2/LX2", "BX1/BX4", "LX4/KA4/LX16/KA16"})
        EXPECT_NE(h.find(std::string("\"") + t + "\""), std::string::npos) << t;
}

} // namespace
