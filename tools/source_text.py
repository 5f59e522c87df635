"""Reading C++ source text for the project's source checks: comments, string
and character literals (and, when asked, preprocessor lines) blanked out,
line breaks kept, so that a pattern never matches inside them."""


def strip_source(text, preprocessor=True):
    """Blanks comments, string and character literals and, with
    preprocessor, preprocessor lines, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if preprocessor and line_start and c == "#":
            j = i
            while j < n:
                k = text.find("\n", j)
                k = n if k < 0 else k
                if k > 0 and text[k - 1] == "\\":
                    j = k + 1
                    continue
                break
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:k]))
            i = k
            continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            if c == '"' and i > 0 and text[i - 1] == "R":
                end = text.find("(", i)
                delim = ")" + text[i + 1:end] + '"'
                j = text.find(delim, end)
                j = n if j < 0 else j + len(delim)
            else:
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j = min(j + 1, n)
            out.append(c + "".join(ch if ch == "\n" else " " for ch in text[i + 1:j - 1]) + (c if j - i > 1 else ""))
            i = j
        else:
            out.append(c)
            i += 1
        line_start = c == "\n" or (line_start and c in " \t")
    return "".join(out)
