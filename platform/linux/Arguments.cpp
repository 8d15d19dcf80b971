/*
 * Copies all argc entries of argv, argv[0] included, into strings.
 */
#include "platform/Arguments.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return {argv, argv + argc};
}
