// Non-template parts of the hash table: the text hashes.
#include "sg_hashtable.h"

uint32_t TextHash(const void* data, int length) {
  uint32_t hash = 0x79E2BC9Du;
  if (!data || length <= 0) return hash;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const int words = length / 4;
  for (int i = 0; i < words; ++i) {
    const unsigned char* w = bytes + 4 * i;
    hash += static_cast<uint32_t>(w[0]) | static_cast<uint32_t>(w[1]) << 8 |
            static_cast<uint32_t>(w[2]) << 16 | static_cast<uint32_t>(w[3]) << 24;
  }
  for (int i = 4 * words; i < length; ++i)
    hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i])));
  return hash + static_cast<uint32_t>(length);
}

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LittleEndianWord(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// A word-at-a-time multiply, rotate and xor mix (the 32-bit scheme known as
// Murmur3), finished with an avalanche step so that every input bit moves
// about half of the output bits: names that differ in one digit, or only by
// the order of their characters, land in unrelated buckets.
uint32_t MixedTextHash(const void* data, int length) {
  if (!data || length <= 0) return 0x79E2BC9Du;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const uint32_t c1 = 0xCC9E2D51u;
  const uint32_t c2 = 0x1B873593u;
  uint32_t hash = 0x79E2BC9Du;
  const int words = length / 4;
  for (int i = 0; i < words; ++i) {
    uint32_t k = LittleEndianWord(bytes + 4 * i) * c1;
    k = RotateLeft(k, 15) * c2;
    hash ^= k;
    hash = RotateLeft(hash, 13) * 5 + 0xE6546B64u;
  }
  uint32_t k = 0;
  const unsigned char* tail = bytes + 4 * words;
  switch (length & 3) {
    case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = RotateLeft(k, 15) * c2;
      hash ^= k;
  }
  hash ^= static_cast<uint32_t>(length);
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash;
}
