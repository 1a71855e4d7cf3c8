#!/usr/bin/env python3
"""manpage.py TEMPLATE PROGRAM VERSION PAGE

The manual page from the program's own --help text (synopsis, options, the settings file, the
output, every exit status) and the template's hand-written sections (description, files,
examples, see also): @SYNOPSIS@, @OPTIONS@, @SETTINGS@, @OUTPUT@, @EXIT_STATUS@ and @VERSION@ in
the template are replaced. The help is the one of PROGRAM started as brellix-agent-installer
with no display and HOME=/HOME.
"""
import os
import re
import subprocess
import sys

DESCRIPTION_COLUMN = 23


def roff(text):
    """Text for roff: backslashes and hyphens escaped, no line starting with a control dot."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def options_markup(words):
    """--option VALUE as bold option, italic value."""
    parts = []
    for word in words.split():
        if word.startswith("-"):
            parts.append(f"\\fB{roff(word)}\\fR")
        elif word.isupper():
            parts.append(f"\\fI{roff(word)}\\fR")
        else:
            parts.append(roff(word))
    return " ".join(parts)


def blocks(text):
    """The help text's blank-line separated blocks."""
    return [block.split("\n") for block in text.strip("\n").split("\n\n")]


def synopsis(lines, name):
    entries = []
    for line in lines[1:]:
        if line.startswith("  " + name):
            words = re.split(r"\s{2,}", line.strip())[0]
            entries.append(words)
        elif entries:
            entries[-1] += " " + line.strip()
    out = []
    for entry in entries:
        rest = entry[len(name):].strip()
        # Options in bold, values (FILE, DIR, SECONDS) in italics.
        marked = roff_words(rest)
        out.append(f".B {name}\n{marked}\n.br" if rest else f".B {name}\n.br")
    return "\n".join(out)


def roff_words(text):
    result = []
    for token in re.split(r"(\s+|[\[\]|])", text):
        if not token or token.isspace() or token in "[]|":
            result.append(token)
        elif token.startswith("-"):
            result.append(f"\\fB{roff(token)}\\fR")
        elif token.isupper():
            result.append(f"\\fI{roff(token)}\\fR")
        else:
            result.append(roff(token))
    return "".join(result)


def term_list(lines):
    """Lines "  term   text" with continuation lines at the description column, as .TP items."""
    items = []
    for line in lines:
        if line.startswith("  ") and not line.startswith(" " * DESCRIPTION_COLUMN):
            term, _, text = line.strip().partition("  ")
            items.append([term.strip(), text.strip()])
        elif items:
            items[-1][1] = (items[-1][1] + " " + line.strip()).strip()
    return "\n".join(f".TP\n{options_markup(term)}\n{roff(text)}" for term, text in items)


def exit_statuses(paragraph):
    """ "Exit status: 0 ...; 1 ...; 10 ..." as one item per status."""
    body = re.sub(r"^Exit status:\s*", "", paragraph).rstrip(".")
    items = re.split(r";\s+(?=\d+ )", body)
    out = []
    for item in items:
        match = re.match(r"(\d+) (.*)", item, flags=re.S)
        if not match:
            return f".PP\n{roff(paragraph)}"
        out.append(f".TP\n.B {match.group(1)}\n{roff(match.group(2).strip())}")
    return "\n".join(out)


def main():
    template_path, program, version, page_path = sys.argv[1:5]
    name = "brellix-agent-installer"
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    environment["HOME"] = "/HOME"
    text = subprocess.run([name, "--help"], executable=program, env=environment, check=True,
                          capture_output=True, text=True).stdout
    # Made with HOME=/HOME: the default folder is the user's own.
    text = text.replace("\"/HOME/", "\"~/")
    parts = blocks(text)
    usage = next(b for b in parts if b[0] == "Usage:")
    options = next(b for b in parts if b[0] == "Options:")
    settings = next(b for b in parts if b[0].startswith("The settings file"))
    output = next(b for b in parts if b[0].startswith("The progress"))
    exits = next(b for b in parts if b[0].startswith("Exit status"))

    # The settings block: an introduction, the keys, then the closing sentences.
    intro, keys, closing = [], [], []
    for line in settings:
        if line.startswith("  "):
            keys.append(line)
        elif keys:
            closing.append(line)
        else:
            intro.append(line)
    settings_markup = "\n".join([roff(" ".join(intro)), term_list(keys), ".PP",
                                 roff(" ".join(closing))])

    # The exit statuses: the first paragraph item by item, the lines after it (--status) as its own.
    exit_text = " ".join(exits)
    status_at = exit_text.find("--status answers")
    main_exits = exit_text[:status_at].strip() if status_at > 0 else exit_text
    status_exits = exit_text[status_at:].strip() if status_at > 0 else ""
    exit_markup = exit_statuses(main_exits)
    if status_exits:
        lead, _, items = status_exits.partition(": ")
        exit_markup += "\n.PP\n" + roff(lead + ":") + "\n" + exit_statuses(items)

    page = open(template_path, encoding="utf-8").read()
    page = (page.replace("@VERSION@", version)
                .replace("@SYNOPSIS@", synopsis(usage, name))
                .replace("@OPTIONS@", term_list(options[1:]))
                .replace("@SETTINGS@", settings_markup)
                .replace("@OUTPUT@", roff(" ".join(output)))
                .replace("@EXIT_STATUS@", exit_markup))
    with open(page_path, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
