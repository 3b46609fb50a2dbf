"""Builds the Word fixtures with python-docx (and pandoc for a flush-left document)."""
import io
import subprocess
import tempfile
import zipfile
from pathlib import Path

from docx import Document
from docx.enum.style import WD_STYLE_TYPE
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Inches, Pt

here = Path(__file__).resolve().parent / "word"


def screenplay_document(styles):
    """A US Letter document with 1.5 and 1 inch side margins and the given paragraph styles."""
    document = Document()
    section = document.sections[0]
    section.page_width, section.page_height = Inches(8.5), Inches(11)
    section.left_margin, section.right_margin = Inches(1.5), Inches(1)
    normal = document.styles["Normal"]
    normal.font.name = "Courier New"
    normal.font.size = Pt(12)
    normal.paragraph_format.space_after = Pt(0)
    made = {}
    for name, (left, right, align) in styles.items():
        style = document.styles.add_style(name, WD_STYLE_TYPE.PARAGRAPH)
        style.base_style = normal
        style.paragraph_format.left_indent = Inches(left)
        style.paragraph_format.right_indent = Inches(right)
        if align is not None:
            style.paragraph_format.alignment = align
        made[name] = style
    return document, made


def tracked(paragraph, kind, text):
    """A tracked insertion (w:ins) or deletion (w:del) holding one run."""
    change = OxmlElement(f"w:{kind}")
    change.set(qn("w:id"), str(len(paragraph._p)))
    change.set(qn("w:author"), "Fixture")
    run = OxmlElement("w:r")
    piece = OxmlElement("w:delText" if kind == "del" else "w:t")
    piece.set(qn("xml:space"), "preserve")
    piece.text = text
    run.append(piece)
    change.append(run)
    paragraph._p.append(change)


def styled():
    document, s = screenplay_document({
        "Scene Heading": (0, 0, None),
        "Action": (0, 0, None),
        "Character": (2.2, 0, None),
        "Parenthetical": (1.6, 2.0, None),
        "Dialogue": (1.0, 1.5, None),
        "Transition": (0, 0, WD_ALIGN_PARAGRAPH.RIGHT),
    })
    for text in ["HARBOUR", "", "Written by", "", "Mia Lund"]:
        document.add_paragraph(text).alignment = WD_ALIGN_PARAGRAPH.CENTER
    document.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
    document.add_paragraph("EXT. HARBOUR - NIGHT", s["Scene Heading"])
    action = document.add_paragraph("The boat is ", s["Action"])
    action.add_run("gone").bold = True
    action.add_run(".")
    document.add_paragraph("MIA", s["Character"])
    document.add_paragraph("(to herself)", s["Parenthetical"])
    document.add_paragraph("It was here. I tied it myself.", s["Dialogue"])
    document.add_paragraph("CUT TO:", s["Transition"])
    table = document.add_table(rows=1, cols=1)
    table.cell(0, 0).paragraphs[0].text = "INT. SHED - NIGHT"
    table.cell(0, 0).paragraphs[0].style = s["Scene Heading"]
    document.add_paragraph("Nets hang from the beams.", s["Action"])
    document.save(here / "harbour.docx")


def german_styles():
    document, s = screenplay_document({
        "Szenenüberschrift": (0, 0, None), "Handlung": (0, 0, None), "Figur": (2.2, 0, None), "Dialog": (1.0, 1.5, None),
    })
    document.add_paragraph("INNEN. KÜCHE – NACHT", s["Szenenüberschrift"])
    action = document.add_paragraph("Die Tür ist", s["Handlung"])
    tracked(action, "ins", " jetzt")
    tracked(action, "del", " nie")
    action.add_run(" zu.")
    document.add_paragraph("ANA", s["Figur"])
    speech = document.add_paragraph("Nicht", s["Dialog"])
    speech.add_run().add_break(WD_BREAK.PAGE)
    speech.add_run("jetzt.")
    heading = document.add_paragraph("AUSSEN. HOF – TAG", s["Szenenüberschrift"])
    heading.paragraph_format.page_break_before = True
    document.save(here / "kueche.docx")


def images_only():
    document = Document()
    document.add_picture(str(Path(__file__).resolve().parent / "word" / "dot.png"), width=Inches(1))
    document.save(here / "picture.docx")


def strict():
    """The styled document with its main part moved into another namespace."""
    source = zipfile.ZipFile(here / "kueche.docx")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info.filename)
            if info.filename == "word/document.xml":
                data = data.replace(b"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                    b"http://purl.oclc.org/ooxml/wordprocessingml/main")
            target.writestr(info.filename, data)
    (here / "strict.docx").write_bytes(out.getvalue())


def flush_left():
    """A document typed flush left, converted by pandoc: a title page, a page break, the script."""
    markdown = "---\ntitle: NIGHT TRAIN\nsubtitle: Written by\nauthor: Ana Berg\n---\n\n" + "\n\n".join([
        "ana@example.com", "555 0101",
        '```{=openxml}\n<w:p><w:r><w:br w:type="page"/></w:r></w:p>\n```',
        "12 INT. TRAIN CARRIAGE - NIGHT", "Rain streaks the *windows*.", "NOAH", "(quietly)", "Every seat is taken.",
        "CUT TO:", "EXT. PLATFORM - NIGHT", "A lone lamp.",
    ]) + "\n"
    # pandoc's own reference document with the side margins of a screenplay page.
    reference = subprocess.run(["pandoc", "--print-default-data-file", "reference.docx"], check=True, capture_output=True).stdout
    styles = Document(io.BytesIO(reference))
    section = styles.sections[0]
    section.page_width, section.left_margin, section.right_margin = Inches(8.5), Inches(1.5), Inches(1)
    with tempfile.TemporaryDirectory() as work:
        styles.save(Path(work) / "reference.docx")
        subprocess.run(["pandoc", "-f", "markdown", "-t", "docx", "--reference-doc", str(Path(work) / "reference.docx"),
                        "-o", str(here / "night-train.docx")], input=markdown.encode(), check=True)


styled()
german_styles()
images_only()
strict()
flush_left()
