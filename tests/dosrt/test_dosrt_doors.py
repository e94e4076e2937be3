"""The sample doors on their own in the DOS session: SCRNDOOR's screen,
keys and dump; FOSSDOOR without a FOSSIL driver; the errorlevel ladder of
FOSSDOOR.BAT."""
import re


def cell(dump, row, col):
    i = (row * 80 + col) * 2
    return chr(dump[i]), dump[i + 1]


def rowtext(dump, row):
    return "".join(cell(dump, row, c)[0] for c in range(80))


def test_scrndoor_draws_and_dumps(drive):
    rc, out = drive.run("SCRNDOOR -X -D FIRST.BIN")
    assert rc == 0, out
    dump = drive.read("FIRST.BIN", "rb")
    assert len(dump) == 4004
    assert "SCRNDOOR" in rowtext(dump, 0)
    assert cell(dump, 0, 0)[1] == 0x1F                  # bright white on blue
    assert cell(dump, 3 + 4, 5 + 4 * 0xC) == ("A", 0x4C)  # light red on red
    assert cell(dump, 5, 79) == ("5", 0x0E)            # last column marker
    assert cell(dump, 24, 79) == ("#", 0x4F)           # status line, last cell
    assert "dump screen" in rowtext(dump, 24)
    assert (dump[4000], dump[4001]) == (2, 18)          # cursor column, row
    assert dump[4002] | dump[4003] << 8 == 0


def test_scrndoor_reads_keys_through_the_bios(drive):
    # a, b, Up, Up, Right, Enter, d, F11, Backspace, F2 (dump), then ESC
    keys = "1E61 3062 4800 4800 4D00 1C0D 2064 8500 0E08 3C00 011B"
    drive.write("KEYS.BAT", f"@ECHO OFF\nKEYSTUFF {keys}\nSCRNDOOR -Q 20\n")
    rc, out = drive.run("CALL KEYS")
    assert rc == 0, out
    dump = drive.read("SCRNDUMP.BIN", "rb")
    assert dump[4002] | dump[4003] << 8 == 10            # keys before the dump
    assert rowtext(dump, 18).startswith("  ab ")
    assert cell(dump, 18, 2) == ("a", 0x0A)
    # Up twice from row 18, Right, Enter: row 17, column 2; d then Backspace
    assert (dump[4000], dump[4001]) == (2, 17)
    assert cell(dump, 17, 2) == (" ", 0x07)
    assert "scan 3CH, extended: F2" in rowtext(dump, 14)


def test_fossdoor_without_a_fossil_driver(drive):
    rc, out = drive.run("FOSSDOOR ECHO > OUT.TXT")
    assert rc == 1, out
    assert "no FOSSIL driver" in drive.read("OUT.TXT")


def test_fossdoor_memory_report(drive):
    rc, out = drive.run("FOSSDOOR MEM > OUT.TXT")
    assert rc == 0, out
    m = re.search(r"(\d+) bytes own block, (\d+) bytes largest free block", drive.read("OUT.TXT"))
    assert m and int(m.group(1)) > 500000, drive.read("OUT.TXT")


def test_fossdoor_batch_turns_the_errorlevel_into_digits(drive):
    # the ladder of FOSSDOOR.BAT, fed by FOSSDOOR EXIT n
    bat = drive.read("FOSSDOOR.BAT")
    ladder = bat[bat.index("SET H=0"):bat.index("FOSSDOOR RESULT")]
    values = [0, 7, 10, 42, 99, 100, 109, 199, 200, 249, 250, 255]
    drive.write("LADDER.BAT", "@ECHO OFF\nFOSSDOOR EXIT %1\n" + ladder +
                "ECHO %1 %H%%T%%U% >> RESULT.TXT\n")
    drive.write("ALL.BAT", "@ECHO OFF\n" + "".join(f"CALL LADDER {v}\n" for v in values))
    rc, out = drive.run("CALL ALL", timeout=120)
    lines = drive.read("RESULT.TXT").split("\n")
    got = {int(a): int(b) for a, b in (l.split() for l in lines if l.strip())}
    assert got == {v: v for v in values}, got
