/*
 * Widens the build's version macro; two macro steps let it expand before L is pasted on.
 */
#include "shell/ProgramVersion.h"

#ifndef CORVANE_PROGRAM_VERSION
#error "the build sets CORVANE_PROGRAM_VERSION"
#endif

#define CORVANE_WIDEN_(text) L##text
#define CORVANE_WIDEN(text) CORVANE_WIDEN_(text)

const wchar_t* ProgramVersion() { return CORVANE_WIDEN(CORVANE_PROGRAM_VERSION); }
