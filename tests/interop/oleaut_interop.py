"""A Python ctypes caller that knows only the Windows x64 OLE layouts reads Quarnex's texts."""
import ctypes
import sys


class Variant(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("reserved", ctypes.c_uint16 * 3),
                ("bstr", ctypes.c_void_p), ("pad", ctypes.c_uint64)]


def bstr_text(address):
    length = ctypes.c_uint32.from_address(address - 4).value
    raw = ctypes.string_at(address, length + 2)
    assert raw[-2:] == b"\0\0", "BSTR is followed by a 16-bit zero"
    return raw[:-2].decode("utf-16-le")


def main():
    assert ctypes.sizeof(Variant) == 24
    lib = ctypes.CDLL(sys.argv[1])
    lib.Version_Quarnex.restype = ctypes.c_void_p
    lib.Version_Quarnex.argtypes = [ctypes.POINTER(Variant)]
    lib.InstName_Set.restype = ctypes.c_void_p
    lib.InstName_Set.argtypes = [ctypes.c_char_p]
    lib.InstName_Read.restype = ctypes.c_void_p
    lib.InstName_Read.argtypes = [ctypes.c_uint32, ctypes.POINTER(Variant)]
    # The OLE library that Quarnex loaded frees the texts Quarnex makes.
    lib.SysFreeString.argtypes = [ctypes.c_void_p]

    v = Variant()
    answer = lib.Version_Quarnex(ctypes.byref(v))
    assert v.vt == 8 and v.bstr == answer
    assert bstr_text(answer) == "Quarnex.DLL\tVersion:1, 0, 0, 28", bstr_text(answer)

    lib.InstName_Set(b"XRF-\xe9\xe8")  # Windows-1252 bytes
    answer = lib.InstName_Read(0, ctypes.byref(v))
    assert v.vt == 8 and v.bstr == answer
    assert bstr_text(answer) == "XRF-\u00e9\u00e8", bstr_text(answer)
    lib.SysFreeString(v.bstr)
    print("Python caller read every text")


if __name__ == "__main__":
    main()
