// The program's version as --version and the metrics tell it.
#pragma once

const char* ProgramVersion();
