// The live page's files, compiled into the program (see serve/page/): the
// server answers them from memory.
#pragma once

#include <span>
#include <string_view>

struct TPageAsset {
    std::string_view Path; // as requested, "/" for the page itself
    std::string_view ContentType;
    std::string_view Body;
};

std::span<const TPageAsset> PageAssets();
