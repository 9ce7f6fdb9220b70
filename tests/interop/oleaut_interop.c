/* A C caller that knows only the Windows x64 OLE layouts: it loads Quarnex by file name, asks for
 * the version text and an instrument name, and reads the BSTRs through their length prefix. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct {
  uint16_t vt;
  uint16_t reserved[3];
  union {
    uint16_t* bstrVal;
    uint8_t bytes[16];
  } u;
} Variant; /* 24 bytes: vt at 0, value at 8 */

enum { kVtEmpty = 0, kVtBstr = 8 };

typedef uint16_t* (*TextFunction)(Variant*);
typedef uint16_t* (*SlotTextFunction)(uint32_t, Variant*);
typedef char* (*NameSetter)(const char*);
typedef void (*FreeString)(uint16_t*);

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* The text of a BSTR as ASCII, read through its u32 byte-length prefix; checks the terminator. */
static void read_bstr(const uint16_t* text, char* out, size_t capacity) {
  uint32_t bytes;
  memcpy(&bytes, (const char*)text - 4, 4);
  size_t n = bytes / 2;
  check(text[n] == 0, "BSTR is followed by a 16-bit zero");
  if (n >= capacity) n = capacity - 1;
  for (size_t i = 0; i < n; ++i) out[i] = (char)text[i];
  out[n] = '\0';
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  check(sizeof(Variant) == 24, "VARIANT is 24 bytes");
  void* quarnex = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (quarnex == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  TextFunction version = (TextFunction)dlsym(quarnex, "Version_Quarnex");
  NameSetter setName = (NameSetter)dlsym(quarnex, "InstName_Set");
  SlotTextFunction readName = (SlotTextFunction)dlsym(quarnex, "InstName_Read");
  FreeString freeString = (FreeString)dlsym(quarnex, "SysFreeString") /* from Quarnex's own OLE library */;
  check(version && setName && readName && freeString, "exports found");
  if (failures) return 1;

  Variant v;
  memset(&v, 0, sizeof v);
  uint16_t* first = version(&v);
  char text[128];
  check(v.vt == kVtBstr && v.u.bstrVal == first, "version text is a BSTR in the VARIANT");
  read_bstr(first, text, sizeof text);
  check(strcmp(text, "Quarnex.DLL\tVersion:1, 0, 0, 28") == 0, "version text");

  /* A VARIANT that already holds a text is cleared and given a new one. */
  setName("ABCDEFGHIJ");
  uint16_t* name = readName(0, &v);
  check(v.vt == kVtBstr && v.u.bstrVal == name, "name replaces the old text");
  read_bstr(name, text, sizeof text);
  check(strcmp(text, "ABCDEFGH") == 0, "instrument name keeps 8 characters");
  freeString(v.u.bstrVal);

  if (failures == 0) printf("C caller read every text\n");
  return failures == 0 ? 0 : 1;
}
