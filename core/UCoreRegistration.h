#pragma once
// The core library's part of the composition root: the classes of core that
// are created by their qualified names. The program's start calls it with the
// other libraries' Register calls (app/Strovix.cpp); tests, benchmarks and
// fuzz drivers through RegisterAll().
void RegisterCoreClasses();
