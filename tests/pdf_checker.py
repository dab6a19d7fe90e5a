#!/usr/bin/env python3
"""Checks a document against the machine-checkable clauses of PDF/UA-1
(ISO 14289-1) and PDF/A-2u (ISO 19005-2) that apply to this converter's
documents, over what qpdf reads of it. No validator is packaged for Debian,
so this is ours; docs/testing.md lists the clauses.

  pdf_checker.py [--tagged | --pdfa] FILE

--tagged checks the structure clauses, --pdfa those and the archival ones.
Prints one line for each clause broken and exits 1, or prints nothing and
exits 0.
"""
import base64
import json
import re
import subprocess
import sys

# Structure types of ISO 32000-1, 14.8.4, that need no role map.
STANDARD_TYPES = {
    "Document", "Part", "Art", "Sect", "Div", "BlockQuote", "Caption", "TOC", "TOCI", "Index",
    "NonStruct", "Private", "H", "H1", "H2", "H3", "H4", "H5", "H6", "P", "L", "LI", "Lbl", "LBody",
    "Table", "TR", "TH", "TD", "THead", "TBody", "TFoot", "Span", "Quote", "Note", "Reference",
    "BibEntry", "Code", "Link", "Annot", "Ruby", "RB", "RT", "RP", "Warichu", "WT", "WP", "Figure",
    "Formula", "Form",
}
# A language tag (RFC 3066 as ISO 32000-1, 14.9.2.1, names it): letters, then subtags.
LANGUAGE_TAG = re.compile(r"^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$")
# Operators that paint text.
SHOWING = {"Tj", "TJ", "'", '"'}


class Document:
    def __init__(self, path):
        self.path = path
        done = subprocess.run(
            ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", path],
            capture_output=True)
        if done.returncode not in (0, 3):
            raise SystemExit(f"qpdf cannot read {path}: {done.stderr.decode(errors='replace')}")
        data = json.loads(done.stdout)
        self.header = data["qpdf"][0]
        self.objects = data["qpdf"][1]
        self.trailer = self.objects["trailer"]["value"]
        self.pages = [page["object"] for page in data["pages"]]
        with open(path, "rb") as f:
            self.raw = f.read()

    def resolve(self, value):
        while isinstance(value, str) and value.endswith(" R"):
            entry = self.objects.get("obj:" + value, {})
            value = entry.get("value", entry.get("stream", {}).get("dict"))
        return value

    def stream(self, reference):
        entry = self.objects["obj:" + reference]["stream"]
        return entry["dict"], base64.b64decode(entry.get("data", ""))

    def catalog(self):
        return self.resolve(self.trailer["/Root"])


def text(value):
    """A PDF string as qpdf's JSON gives it: u:text or b:hex."""
    if value is None:
        return None
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return value


def tokens(content):
    """The content stream's tokens: names, numbers, strings, dictionaries, operators."""
    i = 0
    n = len(content)
    while i < n:
        c = content[i:i + 1]
        if c in b" \t\r\n\f\x00":
            i += 1
        elif c == b"%":
            while i < n and content[i:i + 1] not in b"\r\n":
                i += 1
        elif c == b"(":
            depth, i = 1, i + 1
            start = i
            while i < n and depth:
                b = content[i:i + 1]
                if b == b"\\":
                    i += 2
                    continue
                depth += {b"(": 1, b")": -1}.get(b, 0)
                i += 1
            yield ("string", content[start:i - 1])
        elif content[i:i + 2] == b"<<":
            yield ("open", b"<<")
            i += 2
        elif content[i:i + 2] == b">>":
            yield ("close", b">>")
            i += 2
        elif c == b"<":
            end = content.index(b">", i)
            yield ("string", content[i:end + 1])
            i = end + 1
        elif c in b"[]":
            yield ("array", c)
            i += 1
        elif c == b"/":
            m = re.compile(rb"/[^\s/\[\]<>()%]*").match(content, i)
            yield ("name", m.group())
            i = m.end()
        else:
            m = re.compile(rb"[^\s/\[\]<>()%]+").match(content, i)
            word = m.group()
            i = m.end()
            yield ("number" if re.fullmatch(rb"[-+.0-9]+", word) else "operator", word)


def marked_content(content):
    """Each text-showing operator with the marks it stands in, outermost first,
    each (tag, MCID or None); and the MCIDs in order; and whether BDC/EMC nest."""
    stack, shown, mcids = [], [], []
    operands, dictionary, depth = [], {}, 0
    key = None
    balanced = True
    for kind, word in tokens(content):
        if kind == "open":
            depth += 1
            dictionary, key = {}, None
            continue
        if kind == "close":
            depth -= 1
            operands.append(("dict", dictionary))
            continue
        if depth > 0:
            if kind == "name" and key is None:
                key = word
            else:
                dictionary[key] = word
                key = None
            continue
        if kind != "operator":
            operands.append((kind, word))
            continue
        if word in (b"BDC", b"BMC"):
            tag = next((w for k, w in operands if k == "name"), b"")
            properties = next((w for k, w in operands if k == "dict"), {})
            mcid = properties.get(b"/MCID")
            stack.append((tag, int(mcid) if mcid is not None else None, properties))
            if mcid is not None:
                mcids.append(int(mcid))
        elif word == b"EMC":
            if not stack:
                balanced = False
            else:
                stack.pop()
        elif word in (b"Tj", b"TJ", b"'", b'"'):
            shown.append(list(stack))
        operands = []
    return shown, mcids, balanced and not stack


class Checker:
    def __init__(self, document):
        self.d = document
        self.broken = []

    def fail(self, clause, words):
        self.broken.append(f"{clause}: {words}")

    # --- PDF/UA-1 (ISO 14289-1) and the tagged PDF it rests on (ISO 32000-1, 14.7-14.8)
    def tagged(self):
        d = self.d
        catalog = d.catalog()
        mark_info = d.resolve(catalog.get("/MarkInfo")) or {}
        if mark_info.get("/Marked") is not True:
            self.fail("ISO 14289-1 7.1", "the catalog has no MarkInfo with Marked true")
        viewer = d.resolve(catalog.get("/ViewerPreferences")) or {}
        if viewer.get("/DisplayDocTitle") is not True:
            self.fail("ISO 14289-1 7.1", "the catalog's ViewerPreferences do not set DisplayDocTitle true")
        info = d.resolve(d.trailer.get("/Info")) or {}
        if not text(info.get("/Title")):
            self.fail("ISO 14289-1 7.1", "the document has no title")
        language = text(catalog.get("/Lang"))
        if not language or not LANGUAGE_TAG.match(language):
            self.fail("ISO 14289-1 7.2", f"the catalog's Lang is not a language tag: {language!r}")
        root_ref = catalog.get("/StructTreeRoot")
        root = d.resolve(root_ref)
        if not root:
            self.fail("ISO 14289-1 7.1", "the catalog has no StructTreeRoot")
            return
        role_map = d.resolve(root.get("/RoleMap")) or {}
        # Every element: a standard type or role-mapped to one; its parent the
        # one that names it; its language a tag.
        elements = {}
        pending = [(root.get("/K"), root_ref)]
        while pending:
            kids, parent = pending.pop()
            if not isinstance(kids, list):
                kids = [kids]
            for kid in kids:
                if isinstance(kid, str) and kid.endswith(" R"):
                    element = d.resolve(kid)
                    if not isinstance(element, dict) or "/S" not in element:
                        continue
                    elements[kid] = element
                    kind = element["/S"][1:]
                    if kind not in STANDARD_TYPES and role_map.get(element["/S"], "/")[1:] not in STANDARD_TYPES:
                        self.fail("ISO 14289-1 7.1", f"element {kid} is of type {kind}, neither standard nor mapped")
                    if element.get("/P") != parent:
                        self.fail("ISO 32000-1 14.7.2", f"element {kid} names {element.get('/P')} as parent, not {parent}")
                    if "/Lang" in element and not LANGUAGE_TAG.match(text(element["/Lang"]) or ""):
                        self.fail("ISO 14289-1 7.2", f"element {kid} has the language {element['/Lang']!r}")
                    pending.append((element.get("/K"), kid))
        # What each element claims: (page, MCID) -> element.
        claimed = {}
        for ref, element in elements.items():
            kids = element.get("/K")
            for kid in kids if isinstance(kids, list) else [kids]:
                if isinstance(kid, int):
                    claimed[(element.get("/Pg"), kid)] = ref
                elif isinstance(kid, dict) and kid.get("/Type") == "/MCR":
                    claimed[(kid.get("/Pg", element.get("/Pg")), kid.get("/MCID"))] = ref
        parent_tree = d.resolve(root.get("/ParentTree")) or {}
        numbers = parent_tree.get("/Nums", [])
        parents = {numbers[i]: d.resolve(numbers[i + 1]) for i in range(0, len(numbers) - 1, 2)}
        found = set()
        for page_number, page_ref in enumerate(d.pages, 1):
            page = d.resolve(page_ref)
            contents = page.get("/Contents")
            content = b"".join(d.stream(r)[1] + b"\n" for r in (contents if isinstance(contents, list) else [contents]))
            shown, mcids, balanced = marked_content(content)
            if not balanced:
                self.fail("ISO 32000-1 14.6", f"page {page_number}: marked content does not nest")
            for marks in shown:
                if not any(tag == b"/Artifact" or mcid is not None for tag, mcid, _ in marks):
                    self.fail("ISO 14289-1 7.1", f"page {page_number}: text that is neither an artifact nor tagged")
                    break
                if any(tag == b"/Artifact" for tag, _, _ in marks) and any(mcid is not None for _, mcid, _ in marks):
                    self.fail("ISO 14289-1 7.1", f"page {page_number}: an artifact inside tagged content")
                    break
            key = page.get("/StructParents")
            array = parents.get(key) if key is not None else None
            if mcids and array is None:
                self.fail("ISO 32000-1 14.7.4.4", f"page {page_number}: marked content but no parent tree entry")
                continue
            for mcid in mcids:
                owner = claimed.get((page_ref, mcid))
                found.add((page_ref, mcid))
                if owner is None:
                    self.fail("ISO 14289-1 7.1", f"page {page_number}: MCID {mcid} belongs to no element")
                elif array is None or mcid >= len(array) or array[mcid] != owner:
                    self.fail("ISO 32000-1 14.7.4.4",
                              f"page {page_number}: the parent tree does not lead MCID {mcid} to {owner}")
        for (page_ref, mcid), ref in claimed.items():
            if (page_ref, mcid) not in found:
                self.fail("ISO 32000-1 14.7.4.2", f"element {ref} claims MCID {mcid} that its page does not have")

    # --- PDF/A-2u (ISO 19005-2), and the clauses of PDF/UA-1 it meets with it
    def archival(self):
        d = self.d
        raw = d.raw
        header = re.match(rb"%PDF-1\.[0-7][\r\n]+%([^\r\n]*)", raw)
        if not header or len(header.group(1)) < 4 or any(b < 128 for b in header.group(1)[:4]):
            self.fail("ISO 19005-2 6.1.2", "the header is not %PDF-1.n and a comment of four bytes above 127")
        if "/ID" not in d.trailer or not isinstance(d.trailer["/ID"], list) or len(d.trailer["/ID"]) != 2:
            self.fail("ISO 19005-2 6.1.3", "the trailer has no file identifier")
        if "/Encrypt" in d.trailer:
            self.fail("ISO 19005-2 6.1.3", "the document is encrypted")
        for key, entry in d.objects.items():
            stream = entry.get("stream")
            if stream and any(k in stream["dict"] for k in ("/F", "/FFilter", "/FDecodeParms")):
                self.fail("ISO 19005-2 6.1.7.1", f"{key} has its data in an external file")
        catalog = d.catalog()
        intents = d.resolve(catalog.get("/OutputIntents")) or []
        pdfa = [d.resolve(i) for i in intents if (d.resolve(i) or {}).get("/S") == "/GTS_PDFA1"]
        if not pdfa or "/DestOutputProfile" not in pdfa[0]:
            self.fail("ISO 19005-2 6.2.3", "no GTS_PDFA1 output intent with an ICC profile")
        else:
            profile_dict, profile = d.stream(pdfa[0]["/DestOutputProfile"])
            if profile[36:40] != b"acsp" or profile[16:20] != b"RGB " or profile_dict.get("/N") != 3:
                self.fail("ISO 19005-2 6.2.3", "the output intent's profile is not an RGB ICC profile")
        # Fonts: each embedded, with a ToUnicode map (2u).
        for key, entry in d.objects.items():
            font = entry.get("value")
            if not isinstance(font, dict) or font.get("/Type") != "/Font":
                continue
            # A CID font is checked through the Type 0 font that names it.
            if font.get("/Subtype") in ("/CIDFontType0", "/CIDFontType2"):
                continue
            descriptor = d.resolve(font.get("/FontDescriptor"))
            if font.get("/Subtype") == "/Type0":
                descendant = d.resolve(d.resolve(font["/DescendantFonts"])[0])
                descriptor = d.resolve(descendant.get("/FontDescriptor"))
            if not descriptor or not any(k in descriptor for k in ("/FontFile", "/FontFile2", "/FontFile3")):
                self.fail("ISO 19005-2 6.2.11.4.1", f"font {font.get('/BaseFont')} is not embedded")
            if "/ToUnicode" not in font:
                self.fail("ISO 19005-2 6.2.11.7.2", f"font {font.get('/BaseFont')} has no ToUnicode map")
            if font.get("/Subtype") in ("/Type1", "/TrueType") and "/Widths" not in font:
                self.fail("ISO 19005-2 6.2.11.5", f"font {font.get('/BaseFont')} has no Widths")
        # Metadata: XMP naming the part and conformance, and the information dictionary's values.
        metadata_ref = catalog.get("/Metadata")
        if not metadata_ref:
            self.fail("ISO 19005-2 6.6.2.1", "the catalog has no Metadata stream")
            return
        metadata_dict, xmp = d.stream(metadata_ref)
        if "/Filter" in self.d.objects["obj:" + metadata_ref]["stream"]["dict"]:
            self.fail("ISO 19005-2 6.6.2.1", "the Metadata stream is filtered")
        xmp = xmp.decode("utf-8", errors="replace")
        if not re.search(r"<\?xpacket begin=.*\?>", xmp) or "<?xpacket end=" not in xmp:
            self.fail("ISO 19005-2 6.6.2.2", "the metadata is not an XMP packet")
        if not re.search(r"pdfaid:part(>|=\")2", xmp) or not re.search(r"pdfaid:conformance(>|=\")U", xmp):
            self.fail("ISO 19005-2 6.6.4", "the metadata does not name PDF/A-2u")
        if not re.search(r"pdfuaid:part(>|=\")1", xmp):
            self.fail("ISO 14289-1 5", "the metadata does not name PDF/UA-1")
        info = d.resolve(d.trailer.get("/Info")) or {}
        title = text(info.get("/Title"))
        match = re.search(r"<dc:title>.*?<rdf:li[^>]*>(.*?)</rdf:li>", xmp, re.S)
        if not match or not match.group(1):
            self.fail("ISO 14289-1 7.1", "the metadata has no dc:title")
        checks = [("/Title", r"<dc:title>.*?<rdf:li[^>]*>(.*?)</rdf:li>"),
                  ("/Author", r"<dc:creator>.*?<rdf:li>(.*?)</rdf:li>"),
                  ("/Subject", r"<dc:description>.*?<rdf:li[^>]*>(.*?)</rdf:li>"),
                  ("/Keywords", r"<pdf:Keywords>(.*?)</pdf:Keywords>"),
                  ("/Producer", r"<pdf:Producer>(.*?)</pdf:Producer>"),
                  ("/Creator", r"<xmp:CreatorTool>(.*?)</xmp:CreatorTool>")]
        for key, pattern in checks:
            value = text(info.get(key)) or ""
            found = re.search(pattern, xmp, re.S)
            shown = unescape(found.group(1)) if found else ""
            if value != shown:
                self.fail("ISO 19005-2 6.6.2.3.1", f"the information's {key} {value!r} is {shown!r} in the metadata")
        created = text(info.get("/CreationDate")) or ""
        found = re.search(r"<xmp:CreateDate>(.*?)</xmp:CreateDate>", xmp)
        digits = re.sub(r"\D", "", created)[:14]
        if not found or re.sub(r"\D", "", found.group(1))[:14] != digits:
            self.fail("ISO 19005-2 6.6.2.3.1", "the creation date differs between the information and the metadata")


def unescape(value):
    return (value.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
            .replace("&apos;", "'").replace("&amp;", "&"))


def main():
    args = sys.argv[1:]
    mode = "--tagged"
    if args and args[0] in ("--tagged", "--pdfa"):
        mode = args.pop(0)
    if len(args) != 1:
        raise SystemExit(__doc__)
    checker = Checker(Document(args[0]))
    checker.tagged()
    if mode == "--pdfa":
        checker.archival()
    for line in checker.broken:
        print(line)
    sys.exit(1 if checker.broken else 0)


if __name__ == "__main__":
    main()
