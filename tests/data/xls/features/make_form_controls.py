#!/usr/bin/python3
"""Makes form-controls.xls: Gnumeric's ssconvert writes a workbook, given as
Gnumeric XML here, whose sheet "Form" holds a list box filled from
Lists!A1:A3, a check box linked to Lists!B1 and a button; a sheet "Gap" stands
before "Lists", so that deleting it moves the sheet the controls refer to.
Run once; the output is committed.

    /usr/bin/python3 tests/data/xls/features/make_form_controls.py"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex>
    <gnm:SheetName>Gap</gnm:SheetName>
    <gnm:SheetName>Lists</gnm:SheetName>
    <gnm:SheetName>Form</gnm:SheetName>
  </gnm:SheetNameIndex>
  <gnm:Sheets>
    <gnm:Sheet>
      <gnm:Name>Gap</gnm:Name>
      <gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="60">gap</gnm:Cell></gnm:Cells>
    </gnm:Sheet>
    <gnm:Sheet>
      <gnm:Name>Lists</gnm:Name>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">Red</gnm:Cell>
        <gnm:Cell Row="1" Col="0" ValueType="60">Green</gnm:Cell>
        <gnm:Cell Row="2" Col="0" ValueType="60">Blue</gnm:Cell>
      </gnm:Cells>
    </gnm:Sheet>
    <gnm:Sheet>
      <gnm:Name>Form</gnm:Name>
      <gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="60">pick</gnm:Cell></gnm:Cells>
      <gnm:Objects>
        <gnm:SheetWidgetList ObjectBound="B2:C6" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
          ObjectDirection="17" Content="Lists!$A$1:$A$3" Output="Lists!$C$1" OutputAsIndex="1"/>
        <gnm:SheetWidgetCheckbox ObjectBound="E2:F3" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
          ObjectDirection="17" Label="Tick" Value="0" Input="Lists!$B$1"/>
        <gnm:SheetWidgetButton ObjectBound="E5:F6" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
          ObjectDirection="17" Label="Press"/>
      </gnm:Objects>
    </gnm:Sheet>
  </gnm:Sheets>
</gnm:Workbook>
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "form.xml")
        with open(source, "w") as f:
            f.write(WORKBOOK)
        subprocess.run(["ssconvert", source, os.path.join(HERE, "form-controls.xls")], check=True)


if __name__ == "__main__":
    main()
