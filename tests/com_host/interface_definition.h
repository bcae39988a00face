// The rows of the interface definition that the consistency tests check
// type information against (interface_definition_test.cpp).
#pragma once
#include <cstddef>

#include "vmzimrdh.h"

// The fourteen methods in slot order; IZIMSecurity has the first twelve,
// IZIMSecurity2 adds the last two.
inline constexpr std::size_t kSecurityMethods = 12;
inline constexpr std::size_t kAllMethods = 14;

// Expects the functions of typeInfo, from its function firstFunction on, to
// be the methods [first, last) with their names, member ids (those of
// IZIMSecurity3 when security3, else those of IZIMSecurity and
// IZIMSecurity2), invoke kinds, parameters with flags and defaults, and the
// header's vtable offsets.
void ExpectFunctions(ITypeInfo& typeInfo, UINT firstFunction, std::size_t first, std::size_t last,
                     bool security3);
