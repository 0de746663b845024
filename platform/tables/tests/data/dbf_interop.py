# The independent side of the dBASE interchange tests, over Python's dbf module.
#
#   dbf_interop.py read FILE    prints FILE as JSON: version and language-driver bytes, code page,
#                               fields, and every record with its deleted flag
#   dbf_interop.py write DIR    writes the tables the tests read into DIR
import datetime
import json
import sys
import warnings

warnings.simplefilter("ignore")
import dbf  # noqa: E402


def plain(value, field_type):
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    if isinstance(value, str) and field_type == "C":
        return value.rstrip(" ")
    if isinstance(value, bytes):
        return value.hex()
    return value


def read(name):
    with open(name, "rb") as f:
        head = f.read(32)
    table = dbf.Table(name)
    table.open(dbf.READ_ONLY)
    types = [table.field_info(n).field_type for n in table.field_names]
    types = [t.name if hasattr(t, "name") else chr(t) for t in types]
    out = {
        "version": head[0],
        "langid": head[29],
        "codepage": table.codepage.name,
        "fields": types,
        "names": [n.upper() for n in table.field_names],
        "records": [{"deleted": dbf.is_deleted(r), "values": [plain(v, t) for v, t in zip(r, types)]}
                    for r in table],
    }
    table.close()
    print(json.dumps(out, ensure_ascii=False))


def write(folder):
    # dBASE III with memo, code page 866; the second record is deleted.
    t = dbf.Table(folder + "/py_db3.dbf",
                  "CODE C(10); NAME C(30); QTY N(6,0); PRICE N(12,2); DT D; OK L; NOTE M",
                  dbf_type="db3", codepage="cp866")
    t.open(dbf.READ_WRITE)
    t.append(("A1", "Аспирин Ёж", 3, 12.5, datetime.date(2024, 3, 1), True,
              "Примечание\r\nвторая строка " + "длинная " * 80))
    t.append(("B2", "Удалённая", 1, 1.0, None, False, ""))
    t.append(("C3", "Цитрамон", None, None, None, None, ""))
    dbf.delete(t[1])
    t.close()
    # FoxPro 2 with memo, code page 1251.
    t = dbf.Table(folder + "/py_fox.dbf", "NAME C(20); SUMMA N(14,4); NOTE M",
                  dbf_type="fp", codepage="cp1251")
    t.open(dbf.READ_WRITE)
    t.append(("Ёлка новогодняя", 1234.5678, "Мемо FoxPro " * 30))
    t.append(("Пустое мемо", 0, ""))
    t.close()


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2])
