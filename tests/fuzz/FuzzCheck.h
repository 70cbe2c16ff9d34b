#pragma once
// A rule a fuzz target checks on every input: a broken one ends the run (libFuzzer keeps the
// input that broke it), like a sanitizer report does.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                          \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #condition);          \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)
