// The live page's files as the server answers them: byte for byte the
// files they were made from, with their types, and every file the page
// names is there.
#include "Serving.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace
{

using namespace serve_test;

std::string FileText(const std::string& Path)
{
    std::ifstream file(Path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct AssetCase {
    const char* Path;
    const char* ContentType;
    std::string File;
};

TEST_F(Serving, ThePageFilesAreAnsweredAsTheyWereMade)
{
    const std::string page = TALVEK_PAGE_DIR;
    const AssetCase cases[] = {
        {"/", "text/html; charset=utf-8", page + "/index.html"},
        {"/page.css", "text/css; charset=utf-8", page + "/page.css"},
        {"/page.js", "text/javascript; charset=utf-8", page + "/page.js"},
        {"/favicon.svg", "image/svg+xml", page + "/favicon.svg"},
        {"/chart.js", "text/javascript; charset=utf-8", TALVEK_CHART_JS},
    };
    for (const AssetCase& c : cases) {
        const std::string file = FileText(c.File);
        ASSERT_FALSE(file.empty()) << c.File;
        const THttpAnswer get = Get(Port, c.Path);
        EXPECT_EQ(get.Status, 200) << c.Path;
        EXPECT_EQ(get.Header("content-type"), c.ContentType) << c.Path;
        ExpectSecurityHeaders(get, c.Path);
        EXPECT_TRUE(get.Body == file) << c.Path << ": not the bytes of " << c.File;
        const THttpAnswer head = Get(Port, c.Path, "HEAD");
        EXPECT_EQ(head.Header("content-length"), std::to_string(file.size())) << c.Path;
    }
}

// The page loads nothing from elsewhere and names no file the server lacks.
TEST_F(Serving, EveryFileThePageNamesIsServed)
{
    const std::string page = Get(Port, "/").Body;
    const std::regex reference(R"re((?:src|href)="([^"]*)")re");
    int references = 0;
    for (auto found = std::sregex_iterator(page.begin(), page.end(), reference);
         found != std::sregex_iterator(); ++found) {
        const std::string target = (*found)[1];
        ++references;
        ASSERT_EQ(target.rfind('/', 0), 0u) << target << " is not a path of this server";
        ASSERT_NE(target.rfind("//", 0), 0u) << target << " names another server";
        EXPECT_EQ(Get(Port, target).Status, 200) << target;
    }
    EXPECT_EQ(references, 4);
}

} // namespace
