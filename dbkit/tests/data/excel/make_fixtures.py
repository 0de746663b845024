#!/usr/bin/env python3
# Writes price.fods and has LibreOffice (headless) convert it to price.xlsx and price.xls.
# Run by hand when the fixture changes: python3 make_fixtures.py
import os, subprocess, tempfile

LONG = ("Длинное примечание: " + "хранить при температуре не выше 25 °C; " * 10)[:300]
assert len(LONG) == 300

def s(text, style=None):
    st = f' table:style-name="{style}"' if style else ''
    return f'<table:table-cell{st} office:value-type="string"><text:p>{esc(text)}</text:p></table:table-cell>'

def n(value, style):
    return f'<table:table-cell table:style-name="{style}" office:value-type="float" office:value="{value}"><text:p>{value}</text:p></table:table-cell>'

def d(value, style="cDate"):
    return f'<table:table-cell table:style-name="{style}" office:value-type="date" office:date-value="{value}"><text:p>{value}</text:p></table:table-cell>'

def t(value, style="cTime"):
    return f'<table:table-cell table:style-name="{style}" office:value-type="time" office:time-value="{value}"><text:p>{value}</text:p></table:table-cell>'

def f(formula, value, style):
    return f'<table:table-cell table:style-name="{style}" table:formula="of:={formula}" office:value-type="float" office:value="{value}"><text:p>{value}</text:p></table:table-cell>'

def empty(style=None, repeat=1):
    st = f' table:style-name="{style}"' if style else ''
    rep = f' table:number-columns-repeated="{repeat}"' if repeat > 1 else ''
    return f'<table:table-cell{st}{rep}/>'

def esc(x):
    return x.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')

def row(*cells):
    return '<table:table-row>' + ''.join(cells) + '</table:table-row>'

price = [
    row('<table:table-cell table:number-columns-spanned="4" office:value-type="string"><text:p>Прайс-лист ООО «Здоровье»</text:p></table:table-cell>',
        '<table:covered-table-cell table:number-columns-repeated="3"/>'),
    row(s("Код"), s("Наименование"), s("Цена"), s("Кол-во (шт.)"), s("Годен до"), s("Цена"), empty(),
        s("Примечание"), s("Сумма"), empty("cFill")),
    row(s("00123"), s("Аспирин 500 мг табл. №10"), n(12.5, "cPrice"), n(1234, "cQty"), d("2025-03-01"),
        n(12.345, "cDec3"), s("скрытый"), s(LONG), f("[.C3]*[.D3]", 15425, "cPrice"), empty("cFill")),
    row(s("00124"), s('Парацетамол "Экстра"'), n(7, "cPrice"), n(5, "cQty"), d("2026-12-31"),
        n(0.5, "cDec3"), empty(), s("короткое"), f("[.C4]*[.D4]", 35, "cPrice"), empty("cFill")),
    row(empty(repeat=9), empty("cFill")),
    row(s("00125"), s("Но-шпа; форте"), n(1000.125, "cPrice"), n(0, "cQty"), d("2024-02-29"),
        n(3, "cDec3"), empty(), empty(), f("[.C6]*[.D6]", 0, "cPrice"), empty("cFill")),
    row(empty(), s("Итого"), empty(repeat=6), f("SUM([.I3:.I6])", 15460, "cPrice"), empty("cFill")),
] + [row(empty("cFill", 10))] * 3

second = [
    row(s("Дата"), s("Время")),
    row(d("2024-05-06T14:30:00", "cDateTime"), t("PT08H15M00S")),
    row(s("abc"), empty()),
]
blank = [row(empty("cFill", 3))] * 3

def table(name, rows):
    return f'<table:table table:name="{name}">' + ''.join(rows) + '</table:table>'

doc = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:number-style style:name="nPrice"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>
 <number:number-style style:name="nQty"><number:number number:decimal-places="0" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
 <number:number-style style:name="nDec3"><number:number number:decimal-places="3" number:min-decimal-places="3" number:min-integer-digits="1"/></number:number-style>
 <number:date-style style:name="nDate"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
 <number:date-style style:name="nDateTime"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
 <number:time-style style:name="nTime"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
 <style:style style:name="cPrice" style:family="table-cell" style:data-style-name="nPrice"/>
 <style:style style:name="cQty" style:family="table-cell" style:data-style-name="nQty"/>
 <style:style style:name="cDec3" style:family="table-cell" style:data-style-name="nDec3"/>
 <style:style style:name="cDate" style:family="table-cell" style:data-style-name="nDate"/>
 <style:style style:name="cDateTime" style:family="table-cell" style:data-style-name="nDateTime"/>
 <style:style style:name="cTime" style:family="table-cell" style:data-style-name="nTime"/>
 <style:style style:name="cFill" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffff00"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
{table("Прайс", price)}
{table("Лист2", second)}
{table("Пустой", blank)}
</office:spreadsheet></office:body></office:document>
'''

here = os.path.dirname(os.path.abspath(__file__))
src = os.path.join(here, "price.fods")
with open(src, "w", encoding="utf-8") as out:
    out.write(doc)
with tempfile.TemporaryDirectory() as profile:
    for fmt, filt in (("xlsx", "xlsx:Calc MS Excel 2007 XML"), ("xls", "xls:MS Excel 97")):
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                        "--convert-to", filt, "--outdir", here, src], check=True)
