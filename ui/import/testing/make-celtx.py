"""Builds the Celtx fixtures: ZIP packages of an RDF manifest and script HTML, with Python's zipfile."""
import zipfile
from pathlib import Path

here = Path(__file__).resolve().parent / "celtx"
NS = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:dc="http://purl.org/dc/elements/1.1/" ' \
     'xmlns:cx="http://celtx.com/NS/v1/" xmlns:sx="http://celtx.com/NS/sx/"'
RES = "http://celtx.com/res/"


def document(about, title, kind, file):
    return (f'<cx:Document rdf:about="{RES}{about}" dc:title="{title}" cx:localFile="{file}">'
            f'<cx:doctype rdf:resource="http://celtx.com/NS/v1/{kind}"/></cx:Document>')


def seq(about, *items):
    return f'<rdf:Seq rdf:about="{RES}{about}">' + "".join(f'<rdf:li rdf:resource="{RES}{i}"/>' for i in items) + "</rdf:Seq>"


def html(title, meta, body):
    metas = "".join(f'<meta name="{name}" content="{value}">' for name, value in meta.items())
    return f"<html><head><title>{title}</title>{metas}</head><body>{body}</body></html>"


def package(name, files):
    with zipfile.ZipFile(here / name, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, text in files.items():
            archive.writestr(path, text)


harbour = html("Harbour", {
    "CX.byline": "Written by", "Author": "Mia Lund&#10;  Ana Berg  ", "DC.source": "After a story",
    "CX.contact": "mia@example.com&#10;555 0101", "DC.rights": "All rights reserved",
}, """
<p class="sceneheading" scenestr="4A">EXT. HARBOUR - NIGHT</p>
<p class="action">  Hello <b>big</b>  world </p>
<p class="character">MIA</p>
<p class="parenthetical">(to herself)</p>
<p class="dialog">It was here.<br> I tied it <span class="note" text=" check the knot "></span>myself.<span class="media">[image]</span></p>
<div class="hardbreak"></div>
<div class="hardbreak"></div>
<p class="transition">CUT TO:</p>
<p class="whisper">psst</p>
<p class="action"></p>
<p class="sceneheading" scenestr="7">INT. SHED - NIGHT</p>
<p class="action"><span style="font-weight: 700">Nets</span> hang <span style="text-decoration: underline">low</span>.</p>
""")
stage = html("", {}, '<p class="sceneheading">ACT ONE - A QUAY</p><p class="character">MIA</p><p class="dialog">Who is there?</p>')
radio = html("Radio", {}, '<p class="sound">Waves.</p><p class="music">A slow waltz.</p><p class="voice">NARRATOR</p><p class="dialog">Night.</p>')

manifest = f"""<?xml version="1.0"?>
<rdf:RDF {NS}>
  {document("stage", "Quay", "TheatreDocument", "script-stage.html")}
  {document("screen", "Harbour", "ScriptDocument", "script-screen.html")}
  {document("radio", "Radio", "RadioDocument", "script-radio.html")}
  {document("sketch", "Map", "SketchDocument", "sketch-map.svg")}
  {document("blank", "Blank", "SingleShotDocument", "sketch-blank.svg")}
  {document("broken", "Broken", "SketchDocument", "sketch-broken.svg")}
  {seq("root", "folder", "stage", "screen")}
  {seq("folder", "inner", "screen")}
  {seq("inner", "screen")}
  <cx:Project rdf:about="{RES}project" dc:title=" Harbour   Stories "><cx:components rdf:resource="{RES}root"/></cx:Project>
  <cx:Cast rdf:about="{RES}c1" dc:title="Noah" dc:description=" The ferryman " sx:character-full-name="Noah Berg" sx:character-princ_func="Lead" cx:tags="old, quiet"/>
  <cx:Cast rdf:about="{RES}c2" dc:title="NOAH" dc:description="Duplicate"/>
  <cx:Cast rdf:about="{RES}c3" dc:title="Mia"/>
  <cx:Props rdf:about="{RES}p1" dc:title="Lantern" dc:description="Brass"/>
  <cx:Prop rdf:about="{RES}p2" dc:title="lantern"/>
  <cx:SetDressing rdf:about="{RES}s1" dc:title="Nets"/>
  <cx:SoundEffects rdf:about="{RES}s2" dc:title="Horn"/>
  <cx:Scene rdf:about="{RES}x1" dc:title="Harbour scene"/>
  <cx:Location rdf:about="{RES}x2" dc:title="Quay"/>
  <cx:Wardrobe rdf:about="{RES}w1" dc:title="   "/>
  <cx:note rdf:about="{RES}x3" dc:title="lower case"/>
  <cx:Gadget rdf:about="{RES}x4" dc:title="No category"/>
</rdf:RDF>
"""
package("harbour.celtx", {
    "project.rdf": manifest, "script-stage.html": stage, "script-screen.html": harbour, "script-radio.html": radio,
    "sketch-map.svg": '<svg xmlns="http://www.w3.org/2000/svg"><line x1="0" y1="0" x2="10" y2="10" stroke="#ccc"/></svg>',
    "sketch-blank.svg": '<svg xmlns="http://www.w3.org/2000/svg"><desc>empty</desc></svg>',
    "sketch-broken.svg": '<svg xmlns="http://www.w3.org/2000/svg"><line',
})

comic = html("Strip", {}, """
<p class="page">PAGE 3</p><p class="panel">Panel two with a dog</p><p class="panel">Panel 2</p>
<p class="balloon">Woof.</p><p class="sfx">BANG</p><p class="caption">Later.</p><p class="text">Plain.</p>
""")
package("comic.celtx", {
    "project.rdf": f'<rdf:RDF {NS}>{document("comic", "Strip", "ComicDocument", "script-comic.html")}</rdf:RDF>',
    "script-comic.html": comic,
})

# A manifest that lists no documents: the scripts are found by their file names.
package("unlisted.celtx", {
    "project.rdf": f'<rdf:RDF {NS}><cx:Project rdf:about="{RES}p" dc:title="Loose"/></rdf:RDF>',
    "notes.html": html("Notes", {}, '<p class="action">Not a script.</p>'),
    "script-b_2.html": html("", {}, '<p class="sceneheading">INT. ROOM - DAY</p>'),
})
