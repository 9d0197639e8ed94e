#pragma once

#include "exceptions.h"
#include "file_io.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

// Helpers the picture readers share.

// Everything from the stream's position to its end: for readers whose libraries want the whole file
// in memory.
inline std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream) {
    const std::int64_t count = stream.Size() - stream.Position();
    std::vector<std::uint8_t> bytes;
    if (count <= 0)
        return bytes;
    try {
        bytes.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

// The unsigned number stored in `count` bytes at `at`, least significant byte first (as the Windows
// picture formats store them), if all of its bytes are there.
inline std::optional<std::uint32_t> LittleEndianAt(std::span<const std::uint8_t> bytes, std::size_t at,
                                                   std::size_t count) {
    if (count > 4 || at > bytes.size() || bytes.size() - at < count)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | bytes[at + i];
    return value;
}

// The same, most significant byte first (as PNG stores them).
inline std::optional<std::uint32_t> BigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at,
                                                std::size_t count) {
    if (count > 4 || at > bytes.size() || bytes.size() - at < count)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}
