"""A spreadsheet reader (openpyxl) opens the workbooks the program's export writes."""
import os
import subprocess
import sys
import tempfile

import openpyxl


def cells(sheet):
    """Every cell that holds a value, as (row, column): value."""
    return {(c.row, c.column): c.value for row in sheet.iter_rows() for c in row if c.value is not None}


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        assert sorted(os.listdir(folder)) == ["fields.xlsx", "noheader.xlsx", "sequence.xlsx"], os.listdir(folder)

        book = openpyxl.load_workbook(os.path.join(folder, "fields.xlsx"))
        assert book.sheetnames == ["CFZ"], book.sheetnames
        sheet = book["CFZ"]
        expected = {
            (1, 1): "ID", (1, 2): "Duration", (1, 3): "Date",
            (2, 1): "Run 1", (2, 2): "12.5", (2, 4): "Fe  Ka", (2, 5): "L" * 60,
            (3, 1): "Run 2", (3, 2): "007", (3, 3): "1E3", (3, 4): "caf\u00e9", (3, 5): "caf\ufffd",
        }
        assert cells(sheet) == expected, cells(sheet)
        # Texts stay texts, however much they look like numbers.
        assert all(sheet.cell(r, c).data_type == "s" for (r, c) in expected)
        wide = sheet.column_dimensions["E"].width
        assert wide >= 60 and wide > sheet.column_dimensions["A"].width, wide

        book = openpyxl.load_workbook(os.path.join(folder, "noheader.xlsx"))
        assert book.sheetnames == ["CFZ"]
        assert cells(book["CFZ"]) == {(2, 1): "S-0001", (2, 2): "1.5"}, cells(book["CFZ"])

        book = openpyxl.load_workbook(os.path.join(folder, "sequence.xlsx"))
        assert book.sheetnames == ["CFZ"]
        assert cells(book["CFZ"]) == {
            (1, 1): "ID", (1, 2): "Fe",
            (2, 1): "Seq-0001", (2, 2): "1",
            (3, 1): "Seq-0002", (3, 2): "2",
            (4, 1): "Seq-0003", (4, 2): "3",
        }, cells(book["CFZ"])
    print("openpyxl read every workbook")


if __name__ == "__main__":
    main()
