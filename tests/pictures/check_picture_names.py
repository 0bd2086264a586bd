#!/usr/bin/env python3
"""Lists the bundle pictures the code asks for that the bundle does not hold.

The scan reads the C++ sources of the application, the screens, their floors and the model
and works out the names handed to the picture loaders:

- The loaders are `Image::named(name)` (the file "name", or "name.png" when the name has no
  extension; "…@2x…" when that file is missing) and `Image::fromBundleFile(file)` (that file
  only). A function that hands one of its parameters to a loader is a loader too (found by
  the scan: `imageWithName`, `setUpRightItem`, a screen's own helpers), and so on upwards.
- A name is evaluated from the expression at the call: string literals, both branches of a
  conditional, joins with `+`, `std::string(...)`, `*x` and `x.value_or(y)`, constants,
  local variables assigned before the call, `snprintf` into a local buffer, brace-listed
  arrays, and calls of functions of the scanned code (their `return` expressions, with the
  arguments bound). What cannot be told from the code (data from the service or a file, a
  field of a table) is left out.
- A number in a name (`std::to_string(...)`, a `%d` of a format) is a numbered set: the
  bundle must hold at least one picture of it, numbered from 0 or 1 with no number skipped.
  A set numbered by levels whose range is known (LEVEL_RANGES) must hold every level of it.
- A picture file name written anywhere in the code ("x.png", or a literal, a number and an
  extension joined with `+`) is a name asked for, as `Image::named` would look it up.

Usage: check_picture_names.py [source root]. Prints one line per missing picture and exits
1 when there is any.
"""
import bisect
import pathlib
import re
import sys

# The folders of the application, the screens, their floors and the model.
SCANNED = ["app", "room", "hall", "account", "showwall", "textinput", "screenbase", "widgets",
           "richtext", "LumoraModel"]
# Where the loader looks: the bundle folder and its images/ folder.
BUNDLE_FOLDERS = ["resources", "resources/images"]
PICTURE_EXTENSIONS = (".png", ".jpg", ".jpeg", ".gif")
# The primitive loaders: how the file is looked for, and at which argument the name is.
NAMED, EXACT = "named", "exact"
PRIMITIVES = [
    (re.compile(r"\bImage::named\s*\("), NAMED, 1),
    (re.compile(r"\bImage::fromBundleFile\s*\("), EXACT, 1),
    (re.compile(r"\bresourcePath\s*\("), EXACT, 1),
]
MAX_DEPTH = 8
# Numbered sets of levels with a known range: every level of it has its picture. A crown
# (peer) level is 1 to 6; the purple star is VIP level 128 to 136 less 127.
LEVEL_RANGES = {
    "Icon_peer<n>.png": range(1, 7),
    "Purple_show_star<n>.png": range(1, 10),
}
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "do", "else", "new", "delete",
            "static_cast", "dynamic_cast", "reinterpret_cast", "const_cast", "decltype", "alignof", "noexcept"}


class Num:
    """A number part of a name."""

    def __repr__(self):
        return "<n>"


NUM = Num()


class Param:
    """An unbound parameter of the function a name was worked out in."""

    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        return isinstance(other, Param) and other.name == self.name

    def __hash__(self):
        return hash(("param", self.name))

    def __repr__(self):
        return "<" + self.name + ">"


def join(parts):
    """A name as a tuple of parts, neighbouring texts merged."""
    out = []
    for part in parts:
        if isinstance(part, str):
            if not part:
                continue
            if out and isinstance(out[-1], str):
                out[-1] += part
                continue
        out.append(part)
    return tuple(out)


def shown(name):
    return "".join(p if isinstance(p, str) else repr(p) for p in name)


# --- Reading C++ -----------------------------------------------------------------------------

def strip_comments(text):
    """The text with comments blanked (newlines kept, so offsets and lines stay)."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            i = skip_literal(text, i)
        else:
            i += 1
    return "".join(out)


def skip_literal(text, i):
    """The index after the string or character literal starting at i (raw strings too)."""
    if text[i] == '"' and i > 0 and text[i - 1] == "R":
        match = re.match(r'"([^(\s]*)\(', text[i:])
        if match:
            end = text.find(")" + match.group(1) + '"', i)
            return len(text) if end < 0 else end + len(match.group(1)) + 2
    quote = text[i]
    j = i + 1
    while j < len(text) and text[j] != quote:
        if text[j] == "\\":
            j += 1
        elif text[j] == "\n":
            break
        j += 1
    return j + 1


def closing(text, i):
    """The index of the bracket closing the one at i (literals skipped); -1 when none."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    j = i
    while j < len(text):
        c = text[j]
        if c in "\"'":
            j = skip_literal(text, j)
            continue
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return j
        j += 1
    return -1


def top_level(text, wanted):
    """Indexes of the characters of `wanted` outside brackets and literals."""
    found, depth, j = [], 0, 0
    while j < len(text):
        c = text[j]
        if c in "\"'":
            j = skip_literal(text, j)
            continue
        if depth == 0 and c in wanted:
            found.append(j)
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        j += 1
    return found


def split_top(text, separator):
    cuts = top_level(text, separator)
    parts, start = [], 0
    for cut in cuts:
        parts.append(text[start:cut])
        start = cut + 1
    parts.append(text[start:])
    return [p.strip() for p in parts]


def split_plus(text):
    """The terms of a top-level join with '+' (not '++', '+=' or a sign)."""
    cuts = []
    for i in top_level(text, "+"):
        if text[i + 1:i + 2] in ("+", "=") or text[i - 1:i] == "+":
            continue
        if not text[:i].strip() or text[:i].rstrip()[-1] in "(,=?:+-*/":
            continue
        cuts.append(i)
    parts, start = [], 0
    for cut in cuts:
        parts.append(text[start:cut].strip())
        start = cut + 1
    parts.append(text[start:].strip())
    return parts


def split_conditional(text):
    """(condition, then, else) of a top-level conditional, or None."""
    marks = top_level(text, "?:")
    question = next((i for i in marks if text[i] == "?"), None)
    if question is None:
        return None
    depth = 0
    for i in marks:
        if i <= question:
            continue
        if text[i] == "?":
            depth += 1
        elif text[i:i + 2] == "::" or text[i - 1:i + 1] == "::":
            continue
        elif depth:
            depth -= 1
        else:
            return text[:question], text[question + 1:i], text[i + 1:]
    return None


def unescape(body):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), body)


def literal_text(expr):
    """The text of an expression made only of adjacent string literals, or None."""
    i, parts = 0, []
    while i < len(expr):
        if expr[i].isspace():
            i += 1
            continue
        prefix = re.match(r'(u8|u|U|L)?R?"', expr[i:])
        if not prefix:
            return None
        start = i + len(prefix.group(0)) - 1
        end = skip_literal(expr, start)
        body = expr[start + 1:end - 1]
        if "R" in prefix.group(0):
            body = re.sub(r'^[^(]*\(|\)[^)]*$', "", body)
        else:
            body = unescape(body)
        parts.append(body)
        i = end
    return "".join(parts) if parts else None


# --- Functions of a file ---------------------------------------------------------------------

class Function:
    def __init__(self, source, name, params, required, local, head_start, body_start, body_end):
        self.source = source
        self.name = name
        self.params = params
        self.required = required
        self.local = local
        self.head_start = head_start
        self.body_start = body_start
        self.body_end = body_end

    def takes(self, count):
        return self.required <= count <= len(self.params)

    def __repr__(self):
        return f"{self.source.rel}:{self.name}"


HEAD = re.compile(r"([~\w]+(?:\s*::\s*[~\w]+)*)\s*\($")


def parse_head(head):
    """(qualified name, parameter text) of a function definition's head, or None."""
    opens = top_level(head, "(")
    if not opens:
        return None
    first = opens[0]
    named = HEAD.search(head[:first + 1])
    if not named:
        return None
    end = closing(head, first)
    if end < 0:
        return None
    after = head[end + 1:].strip()
    if after and not re.match(r"^(const|override|final|noexcept|volatile|&|\s)*(->[^:{]*)?(:.*)?$", after, re.S):
        return None
    name = re.sub(r"\s+", "", named.group(1))
    if name.split("::")[-1] in KEYWORDS or "=" in head[:named.start()]:
        return None
    if re.search(r"\[[^\]]*\]\s*$", head[:named.start()]):
        return None  # a lambda
    return name, head[first + 1:end]


def parameters(text):
    """(names, how many have no default) of a parameter list."""
    names, required = [], 0
    if not text.strip() or text.strip() == "void":
        return names, required
    for part in split_top(text, ","):
        default = top_level(part, "=")
        declared = part[:default[0]] if default else part
        words = re.findall(r"[A-Za-z_]\w*", re.sub(r"\[[^\]]*\]", "", declared))
        names.append(words[-1] if words else "")
        if not default:
            required += 1
    return names, required


class Source:
    def __init__(self, root, path):
        self.rel = path.relative_to(root).as_posix()
        self.raw = path.read_text(errors="replace")
        self.text = strip_comments(self.raw)
        self.functions = []
        self.constants = {}
        self._index()
        self.functions.sort(key=lambda f: f.head_start)
        self.starts = [f.head_start for f in self.functions]

    def line_of(self, offset):
        return self.raw.count("\n", 0, offset) + 1

    def _index(self):
        text = self.text
        # Braces: namespaces and classes are open blocks; a function body is skipped whole.
        anonymous_depth = []
        depth = 0
        boundary = 0
        i = 0
        while i < len(text):
            c = text[i]
            if c in "\"'":
                i = skip_literal(text, i)
                continue
            if c == "#":  # preprocessor line
                end = text.find("\n", i)
                while end > 0 and text[end - 1] == "\\":
                    end = text.find("\n", end + 1)
                end = len(text) if end < 0 else end
                self._define(text[i:end])
                i = end
                boundary = i
                continue
            if c in ";}":
                if c == "}":
                    depth -= 1
                    if anonymous_depth and anonymous_depth[-1] > depth:
                        anonymous_depth.pop()
                if c == ";":
                    self._constant(text[boundary:i])
                boundary = i + 1
            elif c == "{":
                head = text[boundary:i]
                if re.match(r"\s*(inline\s+)?namespace\b", head) or re.match(r'\s*extern\s+"C', head):
                    if re.match(r"\s*namespace\s*$", head):
                        anonymous_depth.append(depth + 1)
                    depth += 1
                    boundary = i + 1
                elif re.match(r"\s*(template\s*<.*>\s*)?(class|struct|union)\b[^=(]*$", head, re.S):
                    depth += 1
                    boundary = i + 1
                else:
                    parsed = parse_head(head.strip()) if "(" in head else None
                    end = closing(text, i)
                    if end < 0:
                        break
                    if parsed:
                        name, params = parsed
                        names, required = parameters(params)
                        local = "::" not in name and (bool(anonymous_depth) or re.search(r"\bstatic\b", head) is not None)
                        start = boundary + len(head) - len(head.lstrip())
                        self.functions.append(Function(self, name.split("::")[-1], names, required,
                                                       local and self.rel.endswith(".cpp"), start, i, end))
                    else:
                        self._constant(text[boundary:end + 1])
                    i = end + 1
                    if not parsed and text[i:].lstrip().startswith(";"):
                        i = text.index(";", i) + 1
                    boundary = i
                    continue
            i += 1

    def _define(self, line):
        match = re.match(r'#\s*define\s+(\w+)\s+(".*")\s*$', line)
        if match:
            self.constants.setdefault(match.group(1), []).append(match.group(2))

    def _constant(self, statement):
        match = re.search(r"\b(\w+)\s*(?:\[\s*\w*\s*\])?\s*=\s*(.+)$", statement, re.S)
        if match and "(" not in statement[:match.start()]:
            self.constants.setdefault(match.group(1), []).append(match.group(2).strip())

    def function_at(self, offset):
        at = bisect.bisect_right(self.starts, offset) - 1
        if at >= 0 and offset <= self.functions[at].body_end:
            return self.functions[at]
        return None


# --- Working out names -----------------------------------------------------------------------

class Scope:
    """Where an expression is evaluated: a function of a source (or a file's top level), with
    its parameters bound to a caller's arguments or left open."""

    def __init__(self, source, function, bindings=None):
        self.source = source
        self.function = function
        self.bindings = bindings  # name -> (expression, Scope); None: open

    def root(self):
        if self.bindings is None:
            return self
        for _, scope in self.bindings.values():
            return scope.root()
        return self


def rebind(scope, root, bindings):
    """The scope with its open root bound."""
    if scope.bindings is None:
        return Scope(scope.source, scope.function, bindings) if scope is root else scope
    return Scope(scope.source, scope.function,
                 {p: (expr, rebind(s, root, bindings)) for p, (expr, s) in scope.bindings.items()})


class Names:
    def __init__(self, sources):
        self.sources = sources
        self.by_name = {}
        self.constants = {}
        for source in sources:
            for function in source.functions:
                self.by_name.setdefault(function.name, []).append(function)
            for name, values in source.constants.items():
                self.constants.setdefault(name, []).extend((value, source) for value in values)

    def evaluate(self, expr, scope, offset, depth=0):
        """The set of names the expression can give (unknown parts leave a name out)."""
        if depth > MAX_DEPTH:
            return set()
        expr = expr.strip()
        while expr.startswith("(") and closing(expr, 0) == len(expr) - 1:
            expr = expr[1:-1].strip()
        if not expr:
            return set()
        step = depth + 1
        conditional = split_conditional(expr)
        if conditional:
            return (self.evaluate(conditional[1], scope, offset, step) |
                    self.evaluate(conditional[2], scope, offset, step))
        terms = split_plus(expr)
        if len(terms) > 1:
            names = {()}
            for term in terms:
                values = self.evaluate(term, scope, offset, step)
                if not values:
                    return set()
                names = {join(a + b) for a in names for b in values}
            return names
        text = literal_text(expr)
        if text is not None:
            return {join([text])}
        if re.fullmatch(r"std::to_string\s*\(.*\)", expr, re.S):
            return {(NUM,)}
        if expr.startswith("{") and closing(expr, 0) == len(expr) - 1:
            values = set()
            for element in split_top(expr[1:-1], ","):
                values |= self.evaluate(element, scope, offset, step)
            return values
        for wrapper in (r"std::string(?:_view)?\s*[({](.*)[)}]", r"std::make_optional\s*\((.*)\)",
                        r"std::optional<[^>]*>\s*[({](.*)[)}]", r"\*\s*(.*)",
                        r"(.*?)\s*(?:\.|->)\s*(?:c_str|data|value)\s*\(\s*\)"):
            match = re.fullmatch(wrapper, expr, re.S)
            if match:
                return self.evaluate(match.group(1), scope, offset, step)
        match = re.fullmatch(r"(.*?)\s*\.\s*value_or\s*\((.*)\)", expr, re.S)
        if match:
            return (self.evaluate(match.group(1), scope, offset, step) |
                    self.evaluate(match.group(2), scope, offset, step))
        match = re.fullmatch(r"((?:[\w]+\s*(?:::|\.|->)\s*)*)([A-Za-z_]\w*)\s*\((.*)\)", expr, re.S)
        if match and closing(expr, expr.index("(", match.start(3) - 1)) == len(expr) - 1:
            return self.call_value(match.group(2), split_args(match.group(3)), scope, offset, step)
        match = re.fullmatch(r"((?:\w+\s*::\s*)*)([A-Za-z_]\w*)\s*(?:\[(.*)\])?", expr, re.S)
        if match:
            return self.identifier(match.group(2), bool(match.group(1)), scope, offset, step)
        return set()

    def identifier(self, name, qualified, scope, offset, depth):
        """A variable's values; an array's are those of its elements."""
        function = scope.function
        if function and not qualified:
            values = self.local(name, scope, offset, depth)
            if values is not None:
                return values
            if name in function.params:
                if scope.bindings is None:
                    return {(Param(name),)}
                if name in scope.bindings:
                    expr, caller = scope.bindings[name]
                    # An empty text handed on asks for nothing: the loaders refuse an empty name.
                    return {v for v in self.evaluate(expr, caller, caller_offset(caller, expr), depth) if v}
                return set()
        values = set()
        for expr, source in self.constants.get(name, []):
            values |= self.evaluate(expr, Scope(source, None), 0, depth)
        return values

    def local(self, name, scope, offset, depth):
        """The values a local variable was given in the function before `offset`, or None
        when it is not one."""
        function = scope.function
        body = scope.source.text[function.body_start:min(offset, function.body_end)]
        found, values = False, set()
        pattern = re.compile(r"(?<![\w.>])" + re.escape(name) + r"\s*(\[[^\]]*\])?\s*(=(?!=)|\(|\{)")
        for match in pattern.finditer(body):
            before = body[:match.start()].rstrip()
            opener = match.group(2)
            if opener in "({":
                # A definition "T name(...)" / "T name{...}" (not a call "name(...)").
                if not re.search(r"[\w>&*]$", before) or re.search(r"\b(return|case)$", before):
                    continue
                end = closing(body, match.end() - 1)
                if end < 0:
                    continue
                expr = body[match.end():end]
            else:
                if before.endswith(("->", ".")):
                    continue  # a member of something else
                cut = top_level(body[match.end():], ";")
                expr = body[match.end():match.end() + cut[0]] if cut else body[match.end():]
            found = True
            if match.group(1) is not None and not expr.strip().startswith("{"):
                continue  # a buffer: filled by a format below
            values |= self.evaluate(expr, scope, function.body_start + match.start(), depth)
        for match in re.finditer(r"\b(?:std::)?snprintf\s*\(", body):
            end = closing(body, match.end() - 1)
            if end < 0:
                continue
            args = split_args(body[match.end():end])
            if len(args) < 3 or args[0] != name:
                continue
            found = True
            values |= self.format(args[2], args[3:], scope, function.body_start + match.start(), depth)
        return values if found else None

    def format(self, pattern, args, scope, offset, depth):
        values = set()
        for fmt in self.evaluate(pattern, scope, offset, depth):
            if not all(isinstance(p, str) for p in fmt):
                continue
            text = "".join(fmt)
            names, next_arg = {()}, 0
            pieces = re.split(r"(%%|%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t)?[diuxXsc])", text)
            for piece in pieces:
                if piece == "%%":
                    part = {("%",)}
                elif piece.startswith("%"):
                    if next_arg >= len(args):
                        part = set()
                    elif piece.endswith("s"):
                        part = self.evaluate(args[next_arg], scope, offset, depth)
                    else:
                        part = {(NUM,)}
                    next_arg += 1
                else:
                    part = {(piece,)}
                if not part:
                    names = set()
                    break
                names = {join(a + b) for a in names for b in part}
            values |= names
        return values

    def call_value(self, name, args, scope, offset, depth):
        """What a call of a function of the scanned code returns."""
        values = set()
        for function in self.callees(name, len(args), scope.source):
            bindings = {p: (a, scope) for p, a in zip(function.params, args)}
            inner = Scope(function.source, function, bindings)
            body = function.source.text[function.body_start:function.body_end]
            for match in re.finditer(r"\breturn\b", body):
                cut = top_level(body[match.end():], ";")
                if not cut:
                    continue
                expr = body[match.end():match.end() + cut[0]]
                values |= self.evaluate(expr, inner, function.body_start + match.start(), depth)
        return values

    def callees(self, name, count, source):
        return [f for f in self.by_name.get(name, []) if f.takes(count) and (not f.local or f.source is source)]


def split_args(text):
    return [] if not text.strip() else split_top(text, ",")


def caller_offset(scope, expr):
    """An offset in the caller's function at or after the argument (locals before it count)."""
    if scope.function is None:
        return 0
    found = scope.source.text.find(expr, scope.function.body_start, scope.function.body_end + 1)
    return found if found >= 0 else scope.function.body_end


# --- Calls of loaders ------------------------------------------------------------------------

class Site:
    """A loader call: its kind, the expression of the name and where it is evaluated."""

    def __init__(self, kind, expr, scope, offset, origin):
        self.kind, self.expr, self.scope, self.offset, self.origin = kind, expr, scope, offset, origin


def calls_of(sources, function):
    """(source, offset of the call, arguments) of every call of the function in the code."""
    pattern = re.compile(r"(?<![\w~])" + re.escape(function.name) + r"\s*\(")
    for source in sources:
        if function.local and source is not function.source:
            continue
        for match in pattern.finditer(source.text):
            caller = source.function_at(match.start())
            if caller is None or match.start() < caller.body_start and not in_initialisers(source, caller, match.start()):
                continue
            end = closing(source.text, match.end() - 1)
            if end < 0:
                continue
            args = split_args(source.text[match.end():end])
            if function.takes(len(args)):
                yield source, caller, match.start(), args


def in_initialisers(source, function, offset):
    """Whether the offset lies in a constructor's member initialisers."""
    head = source.text[function.head_start:function.body_start]
    end = closing(head, head.find("("))
    return end >= 0 and function.head_start + end < offset


def loader_sites(sources):
    for source in sources:
        for pattern, kind, count in PRIMITIVES:
            for match in pattern.finditer(source.text):
                end = closing(source.text, match.end() - 1)
                if end < 0:
                    continue
                args = split_args(source.text[match.end():end])
                if len(args) != count:
                    continue
                function = source.function_at(match.start())
                if function is None:
                    continue
                if match.start() < function.body_start and not in_initialisers(source, function, match.start()):
                    continue  # a declaration
                yield Site(kind, args[0], Scope(source, function), match.start(), (source, match.start()))


def asked_names(root):
    """Every (kind, name, where) the code asks the loaders for."""
    sources = [Source(root, p) for folder in SCANNED for p in sorted((root / folder).rglob("*"))
               if p.suffix in (".h", ".cpp") and p.is_file()]
    names = Names(sources)
    asked = set()
    work = list(loader_sites(sources))
    seen = set()
    while work:
        site = work.pop()
        values = names.evaluate(site.expr, site.scope, site.offset)
        open_names = set()
        for value in values:
            if any(isinstance(p, Param) for p in value):
                open_names.add(value)
            elif value:
                source, offset = site.origin
                asked.add((site.kind, value, f"{source.rel}:{source.line_of(offset)}"))
        if not open_names:
            continue
        root_scope = site.scope.root()
        wrapper = root_scope.function
        for source, caller, offset, args in calls_of(sources, wrapper):
            key = (id(site.origin[0]), site.origin[1], source.rel, offset, depth_of(site.scope))
            if key in seen or depth_of(site.scope) > MAX_DEPTH:
                continue
            seen.add(key)
            caller_scope = Scope(source, caller)
            bindings = {p: (a, caller_scope) for p, a in zip(wrapper.params, args)}
            work.append(Site(site.kind, site.expr, rebind(site.scope, root_scope, bindings), site.offset,
                             (source, offset)))
    # Picture file names written anywhere, and names joined from a literal, a number and an
    # extension.
    for source in sources:
        for match in re.finditer(r'"([\w@.\-]+)"', source.text):
            text = match.group(1)
            if not text.lower().endswith(PICTURE_EXTENSIONS) or text.startswith("."):
                continue
            before = source.text[max(0, match.start() - 200):match.start()].rstrip()
            after = source.text[match.end():match.end() + 200].lstrip()
            if before.endswith("+") or after.startswith("+"):
                continue
            asked.add((NAMED, (text,), f"{source.rel}:{source.line_of(match.start())}"))
        for match in re.finditer(r'"([\w@\-]+)"\s*\+\s*std::to_string\s*\(', source.text):
            if source.text[max(0, match.start() - 200):match.start()].rstrip().endswith("+"):
                continue
            end = closing(source.text, match.end() - 1)
            rest = re.match(r'\s*\+\s*"(\.\w+)"', source.text[end + 1:])
            if rest and rest.group(1).lower() in PICTURE_EXTENSIONS:
                asked.add((NAMED, join([match.group(1), NUM, rest.group(1)]),
                           f"{source.rel}:{source.line_of(match.start())}"))
    return asked


def depth_of(scope):
    if scope.bindings is None:
        return 0
    return 1 + max((depth_of(s) for _, s in scope.bindings.values()), default=0)


# --- Against the bundle ----------------------------------------------------------------------

def candidates(kind, name):
    """The files a loader looks for, in order."""
    if kind == EXACT:
        return [name]
    tail = name[-1] if isinstance(name[-1], str) else ""
    has_extension = "." in tail and "/" not in tail[tail.rfind("."):]
    if not has_extension:
        return [join(name + (".png",)), join(name + ("@2x.png",))]
    dot = tail.rfind(".")
    return [name, join(name[:-1] + (tail[:dot] + "@2x" + tail[dot:],))]


def numbers(name, files):
    """The numbers of the bundle files a numbered name matches."""
    pattern = "".join(re.escape(p) if isinstance(p, str) else r"(\d+)" for p in name)
    found = []
    for file in files:
        match = re.fullmatch(pattern, file)
        if match:
            found.append(tuple(int(g) for g in match.groups()))
    return found


def missing(root):
    """Lines naming each picture asked for that the bundle lacks."""
    files = set()
    for folder in BUNDLE_FOLDERS:
        path = root / folder
        if path.is_dir():
            files |= {p.name for p in path.iterdir() if p.is_file()}
    problems = {}  # what is missing -> where it is asked for
    for kind, name, where in sorted(asked_names(root), key=lambda a: (a[2], shown(a[1]))):
        if "/" in "".join(p for p in name if isinstance(p, str)):
            continue  # a path, not a bundle name
        looked = candidates(kind, name)
        if not any(isinstance(p, Num) for p in name):
            if not any(shown(c) in files for c in looked):
                problems.setdefault(shown(looked[0]), []).append(where)
            continue
        # A numbered set: at least one, from 0 or 1, none skipped; a set of levels, each level.
        found = sorted({n for c in looked for n in numbers(c, files)})
        label = shown(looked[0])
        levels = LEVEL_RANGES.get(label)
        if levels is not None:
            absent = [str(level) for level in levels if (level,) not in found]
            if absent:
                problems.setdefault(f"{label} (levels {', '.join(absent)} missing)", []).append(where)
            continue
        if not found:
            problems.setdefault(label, []).append(where)
            continue
        if len(found[0]) == 1:
            values = sorted(n[0] for n in found)
            expected = list(range(values[0], values[-1] + 1))
            if values[0] > 1 or values != expected:
                gaps = [str(v) for v in range(min(values[0], 1), values[-1]) if v not in values]
                problems.setdefault(f"{label} (numbers {', '.join(gaps)} missing)", []).append(where)
    return [f"no bundle picture {name}, asked for at {', '.join(sorted(set(where)))}"
            for name, where in sorted(problems.items())]


def main(root):
    lines = missing(pathlib.Path(root))
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
