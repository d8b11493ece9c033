#!/usr/bin/env python3
"""The packaged texts say what the README says: the protection statement (its English words in the
package's description and the manual page, its Russian words in the AppStream description, a
key word in the desktop entry's comment) and the upgrade note (in the Debian changelog,
NEWS.Debian and the manual page). Words are compared with spacing, case and typographic quotes
and dashes set aside, as each format wraps and typesets them its own way.

Usage: packaged_texts.py README DESCRIPTION MANUAL_TEXT METAINFO DESKTOP CHANGELOG NEWS
(DESCRIPTION: the package's Description field; MANUAL_TEXT: the manual page as man renders it,
in one long line per paragraph.) Prints one line per text that differs; exits 1 if any does."""
import re
import sys
import xml.etree.ElementTree as ElementTree

TYPOGRAPHY = str.maketrans({"“": '"', "”": '"', "«": '"', "»": '"', "„": '"', "’": "'",
                            "‘": "'", "‐": "-", "−": "-", "–": "-", "\u00ad": ""})


def words(text):
    return " ".join(text.translate(TYPOGRAPHY).split()).lower()


def after_marker(readme, marker):
    """The README's text after the HTML comment that begins with marker."""
    start = readme.index("<!-- " + marker)
    return readme[readme.index("-->", start) + 3:].lstrip("\n")


def protection_statement(readme):
    """The blockquote after the marker: its first paragraph English, its second Russian."""
    quoted = []
    for line in after_marker(readme, "The protection statement").splitlines():
        if not line.startswith(">"):
            break
        quoted.append(line[1:].strip())
    paragraphs = [p for p in "\n".join(quoted).split("\n\n") if p.strip()]
    if len(paragraphs) != 2:
        sys.exit(f"the README's protection statement has {len(paragraphs)} paragraphs, not 2")
    return words(paragraphs[0]), words(paragraphs[1])


def upgrade_note(readme):
    return words(after_marker(readme, "The upgrade note").split("\n\n")[0])


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    readme_path, description, manual, metainfo, desktop, changelog, news = sys.argv[1:]
    readme = read(readme_path)
    english, russian = protection_statement(readme)
    note = upgrade_note(readme)
    root = ElementTree.parse(metainfo).getroot()
    appstream = words(" ".join(root.find("description").itertext()))
    comment = "".join(re.findall(r"^Comment=(.*)$", read(desktop), re.M))

    differences = []
    for name, text, expected in [
        ("the package's description", words(read(description)), english),
        ("the manual page", words(read(manual)), english),
        ("the AppStream description", appstream, russian),
        ("the Debian changelog", words(read(changelog)), note),
        ("NEWS.Debian", words(read(news)), note),
        ("the manual page", words(read(manual)), note),
    ]:
        if expected not in text:
            which = "upgrade note" if expected == note else "protection statement"
            differences.append(f"{name} lacks the README's {which}: '{expected}'")
    if "запечатан" not in comment:
        differences.append(f"the desktop entry's comment does not say the lists are sealed: "
                           f"'{comment}'")
    for difference in differences:
        print(f"FAIL: {difference}")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
