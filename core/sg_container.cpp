// Non-template parts of the containers: the random index generator and the
// type names of the bounds message.
#include <cxxabi.h>
#include <stdlib.h>
#include <string.h>

#include "sg_container.h"
#include "sg_fatal.h"

namespace {

// Shared by every caller of RandomIndex. It must be nonzero: the shifts and XORs turn 0 into 0, so
// every later index would be 0.
uint64_t g_randomState = 0x48E73A850129BD2FULL;

}  // namespace

int RandomIndex(int n) {
  if (n < 2) return 0;
  uint64_t x = g_randomState;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  // The state is kept before the multiplication below, so restoring a saved state replays the same
  // indices for the same values of n.
  g_randomState = x;
  const uint32_t product = static_cast<uint32_t>(x) * 0xCF6CDD1Du;
  // n is at least 2 here, so the unsigned remainder lies in 0 .. n - 1 and fits an int.
  return static_cast<int>((product & 0x7FFFFFFFu) % static_cast<uint32_t>(n));
}

uint64_t RandomIndexState() { return g_randomState; }
void SetRandomIndexState(uint64_t state) { g_randomState = state; }

namespace {

// Appends to a bounded buffer, always keeping it NUL-terminated.
struct NameWriter {
  char* out;
  size_t size;
  size_t used = 0;

  void Put(char c) {
    // One byte stays reserved for the NUL: with size 4, three characters are kept and later ones
    // are dropped silently.
    if (used + 1 < size) {
      out[used++] = c;
      out[used] = 0;
    }
  }
  void Put(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(text[i]);
  }
  void Put(const char* text) { Put(text, strlen(text)); }
  char LastChar() const { return used ? out[used - 1] : 0; }
};

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// Words that name built-in types or qualify a type: shown bare.
bool IsBareWord(const char* word, size_t n) {
  static const char* const kWords[] = {
      "void",     "bool",     "char",     "signed",   "unsigned", "short",    "int",
      "long",     "float",    "double",   "wchar_t",  "char8_t",  "char16_t", "char32_t",
      "__int128", "__float128", "const",  "volatile", "true",     "false",    "decltype",
      "nullptr",  "auto",     "restrict", "__restrict"};
  // The word points into longer text and has no NUL of its own, so the length is compared too:
  // "int" must not match "integer".
  for (const char* w : kWords)
    if (strlen(w) == n && memcmp(w, word, n) == 0) return true;
  return false;
}

// Rewrites the compiler's demangled form ("List<Bucket<bool, String> >") in
// the undecorated style ("class List<class Bucket<bool,class String> >").
void RewriteDemangled(const char* text, TypeNameKind outerKind, NameWriter& w) {
  static const char kAnonymous[] = "(anonymous namespace)";
  bool outermost = true;   // the next name is the outermost type's
  bool afterScope = false;   // the previous token was "::"
  const char* p = text;
  while (*p) {
    const char c = *p;
    // Source spaces are dropped and put back by rule: "unsigned int" regains its space because two
    // words meet, while "bool, String" becomes "bool,class String".
    if (c == ' ') {
      ++p;
      continue;
    }
    // Tested ahead of the punctuation branch, which would otherwise take the opening parenthesis
    // by itself.
    const bool anonymous = strncmp(p, kAnonymous, sizeof kAnonymous - 1) == 0;
    if (IsWordChar(c) || anonymous) {
      size_t n = 0;
      if (!anonymous)
        while (IsWordChar(p[n])) ++n;
      const bool number = c >= '0' && c <= '9';
      if (IsWordChar(w.LastChar())) w.Put(' ');
      // Only the first part of a qualified name gets a keyword, so "std::string" becomes "class
      // std::string". Numeric template arguments get none.
      if (!afterScope && !number && (anonymous || !IsBareWord(p, n))) {
        // The demangled text does not tell the kind of a template argument, so every name after
        // the outermost is shown as a class.
        TypeNameKind kind = outermost ? outerKind : TypeNameKind::Class;
        if (kind == TypeNameKind::Other) kind = TypeNameKind::Class;
        w.Put(kind == TypeNameKind::Enum ? "enum " : kind == TypeNameKind::Union ? "union " : "class ");
      }
      if (anonymous) {
        w.Put("`anonymous namespace'");
        p += sizeof kAnonymous - 1;
      } else {
        w.Put(p, n);
        p += n;
      }
      outermost = false;
      afterScope = false;
      continue;
    }
    if (c == ':' && p[1] == ':') {
      w.Put("::");
      p += 2;
      afterScope = true;
      continue;
    }
    afterScope = false;
    if (c == '>') {
      if (w.LastChar() == '>') w.Put(' ');
      w.Put('>');
    } else if (c == '*' || c == '&') {
      // Only the first of a run of marks is set off: "int**" becomes "int **".
      if (w.LastChar() != '*' && w.LastChar() != '&' && w.LastChar() != ' ') w.Put(' ');
      w.Put(c);
    } else {
      w.Put(c);   // '<', ',', parentheses, brackets
    }
    outermost = false;
    ++p;
  }
}

}  // namespace

char* UndecoratedTypeName(const char* mangledName, TypeNameKind kind, char* out, size_t outSize) {
  if (!out || outSize == 0) return out;
  // The writer adds a NUL only after a character, so this one covers a null or empty name.
  out[0] = 0;
  NameWriter writer{out, outSize};
  if (!mangledName) return out;
  if (*mangledName == '*') ++mangledName;   // GCC marks some local names so
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangledName, nullptr, nullptr, &status);
  // A name that fails to demangle is rewritten from its raw text instead.
  RewriteDemangled(status == 0 && demangled ? demangled : mangledName, kind, writer);
  // The demangler allocates its result with malloc; freeing null after a failure is harmless.
  free(demangled);
  return out;
}

void VectorIndexFatal(const char* mangledName, TypeNameKind kind, int index, int count) {
  char name[1024];
  UndecoratedTypeName(mangledName, kind, name, sizeof name);
  // An empty vector reports max_index = -1.
  FatalErrorFormat("Vector<%s>[%d]\r\nmax_index = %d", name, index, count - 1);
}
