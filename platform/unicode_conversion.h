// The Unicode conversion layer: conversion objects between UCS-2 (taken as UTF-16LE, so
// surrogate pairs of NTFS names survive) and a code page, over iconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using ConversionObject = void*;

constexpr std::uint32_t kConversionBadObject = 0x2040F;
constexpr std::uint32_t kConversionIllegalSequence = 0x20402;
constexpr std::uint32_t kConversionBufferFull = 0x20403;
constexpr std::uint32_t kConversionUnknownCodePage = 0x20401;

constexpr std::uint32_t kCodePageUtf8 = 1208;

// The code page of the process: the codeset of the locale the program set, or of the
// user's environment when the program still runs in the "C" locale. 0 when unknown.
std::uint32_t QueryProcessCodePage();

// The codeset name of the same locale ("ISO-8859-15", "UTF-8", ...), for a code set the
// code page numbers do not cover; empty when unknown.
std::string QueryProcessCodeset();

// Operation 10: the conversion name of a code page number ("IBM850", "UTF-8", ...).
std::uint32_t ConversionNameOf(std::uint32_t codePage, std::string& name);
// Operation 1: a conversion object for a conversion name.
std::uint32_t CreateConversionObject(const std::string& name, ConversionObject& object);
// Operation 3: UCS-2 to the object's code page. `units` counts 16-bit characters; the
// output always ends with a zero byte when there is room for one. 0 when every
// character converted; on failure the bytes converted so far stay in the output.
std::uint32_t ConvertFromUcs(ConversionObject object, const std::uint16_t* text, std::size_t units, char* output,
                             std::size_t room);
// Operation 2: the object's code page to UCS-2 (zero-terminated when there is room).
std::uint32_t ConvertToUcs(ConversionObject object, const char* text, std::size_t length, std::uint16_t* output,
                           std::size_t roomUnits);
// Operation 4.
std::uint32_t FreeConversionObject(ConversionObject object);

}  // namespace platform
