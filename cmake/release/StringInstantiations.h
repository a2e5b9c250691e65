// Forced into every C++ file of the release configuration (Release.cmake).
// std::string and std::wstring are otherwise declared instantiated in the
// C++ library, and the linker then takes its instantiation objects whole:
// their unwind tables keep every member alive, used or not. -1 is the
// library's own setting that leaves out only those two declarations, so the
// program instantiates the members it uses and whole-program optimisation
// keeps only those.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
