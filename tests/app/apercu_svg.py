#!/usr/bin/env python3
"""The picture of kestrel-convert --apercu read back as a user's viewer would.

Runs the converter on sample drawings, parses the SVG with xml.etree and the
converted drawing with ezdxf (an independent reader), and checks that the
picture shows what was created: every arc where the drawing has it, going the
way it goes; the legend's count and shortest element; deviation colours
within the legend's scale; a sketch name with XML's special characters.

Usage: apercu_svg.py KESTREL_CONVERT SAMPLES_DIR
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import ezdxf

SVG = "{http://www.w3.org/2000/svg}"
fautes = []


def verifier(condition, message):
    if not condition:
        fautes.append(message)
    return condition


def convertir(programme, entree, dossier, nom, *options):
    dxf = os.path.join(dossier, nom + "-arcs.dxf")
    svg = os.path.join(dossier, nom + ".svg")
    r = subprocess.run([programme, entree, "-o", dxf, "--apercu", svg, *options],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fautes.append(f"{nom}: code {r.returncode}\n{r.stdout}{r.stderr}")
        return None
    return dxf, svg, r.stdout


class Vue:
    def __init__(self, g):
        self.s = float(g.get("data-echelle"))
        self.xmin = float(g.get("data-xmin"))
        self.ymax = float(g.get("data-ymax"))
        self.ox = float(g.get("data-ox"))
        self.oy = float(g.get("data-oy"))

    def __call__(self, x, y):
        return (self.ox + (x - self.xmin) * self.s, self.oy + (self.ymax - y) * self.s)


def arc_svg(x1, y1, r, grand, sens, x2, y2):
    """Centre, start angle and signed sweep of one SVG arc command (circle,
    no rotation), as the SVG standard's endpoint conversion gives them."""
    xp, yp = (x1 - x2) / 2, (y1 - y2) / 2
    d2 = xp * xp + yp * yp
    r = max(r, math.sqrt(d2))  # a radius too small is scaled up by viewers
    k = math.sqrt(max(0.0, (r * r - d2) / d2)) if d2 > 0 else 0.0
    if grand == sens:
        k = -k
    cxp, cyp = k * yp, -k * xp
    cx, cy = cxp + (x1 + x2) / 2, cyp + (y1 + y2) / 2
    t1 = math.atan2((yp - cyp) / r, (xp - cxp) / r)
    t2 = math.atan2((-yp - cyp) / r, (-xp - cxp) / r)
    dt = t2 - t1
    if sens == 0 and dt > 0:
        dt -= 2 * math.pi
    if sens == 1 and dt < 0:
        dt += 2 * math.pi
    return (cx, cy), r, t1, dt


def chemins_arcs(d):
    """The arcs of a path "M x y A r r 0 f f x y [A ...]": start, then for
    each arc command (r, large-arc, sweep, end)."""
    n = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    debut = (n[0], n[1])
    arcs = []
    i = 2
    while i + 6 < len(n) + 1 and i < len(n):
        r, _, _, grand, sens, x, y = n[i:i + 7]
        arcs.append((r, int(grand), int(sens), (x, y)))
        i += 7
    return debut, arcs


def proche(p, q, tol):
    return math.hypot(p[0] - q[0], p[1] - q[1]) <= tol


def verifier_panneau(nom, g, doc, sortie, tolerance):
    vue = Vue(g)
    # DXF layer names cannot hold some characters: the writer puts "_" instead.
    calque = re.sub(r'[<>/\\":;?*|=`]', "_", g.get("data-convertie"))
    msp = doc.modelspace()
    arcs_dxf = [e for e in msp if e.dxf.layer == calque and e.dxftype() == "ARC"]
    cercles = [e for e in msp if e.dxf.layer == calque and e.dxftype() == "CIRCLE"]
    lignes_dxf = [e for e in msp if e.dxf.layer == calque and e.dxftype() == "LINE"]
    arcs_dxf += cercles
    chemins = [p for p in g.iter(SVG + "path") if p.get("class") == "arc"]
    lignes = [l for l in g.iter(SVG + "line") if l.get("class") == "ligne"
              and l.get("x1") is not None and "legende" not in l.attrib.get("id", "")]
    # The legend's sample strokes are inside the legend group: leave them out.
    legende = next(x for x in g.iter(SVG + "g") if x.get("class") == "legende")
    a_legende = set(id(x) for x in legende.iter())
    chemins = [p for p in chemins if id(p) not in a_legende]
    lignes = [l for l in lignes if id(l) not in a_legende]

    verifier(len(chemins) == len(arcs_dxf),
             f"{nom}: {len(chemins)} arcs dessinés, {len(arcs_dxf)} dans le dessin")
    verifier(len(lignes) == len(lignes_dxf),
             f"{nom}: {len(lignes)} lignes dessinées, {len(lignes_dxf)} dans le dessin")

    # Each drawn arc is one arc of the drawing: same ends, same radius, and
    # its middle where the drawing's arc has its middle (which fails when a
    # flag is wrong), turning the same way.
    restants = list(arcs_dxf)
    sens_vus = set()
    drapeaux = set()
    for p in chemins:
        debut, cmds = chemins_arcs(p.get("d"))
        r_px = cmds[0][0]
        fin = cmds[-1][3]
        x, y = debut
        parcours = []
        for (r, grand, sens, q) in cmds:
            parcours.append(arc_svg(x, y, r, grand, sens, q[0], q[1]))
            x, y = q
            sens_vus.add(sens)
            drapeaux.add((grand, sens))
        balayage = sum(a[3] for a in parcours)
        # The point halfway along the drawn path.
        reste = balayage / 2
        for (c, r, t1, dt) in parcours:
            if abs(dt) >= abs(reste):
                milieu = (c[0] + r * math.cos(t1 + reste), c[1] + r * math.sin(t1 + reste))
                break
            reste -= dt
        trouve = None
        for e in restants:
            cx, cy = e.dxf.center.x, e.dxf.center.y
            R = e.dxf.radius
            if e.dxftype() == "CIRCLE":
                a0, a1 = 0.0, 2 * math.pi
            else:
                a0 = math.radians(e.dxf.start_angle)
                a1 = math.radians(e.dxf.end_angle)
                while a1 <= a0:
                    a1 += 2 * math.pi
            pd = vue(cx + R * math.cos(a0), cy + R * math.sin(a0))
            pf = vue(cx + R * math.cos(a1), cy + R * math.sin(a1))
            if abs(R * vue.s - r_px) > 2e-3:
                continue
            if e.dxftype() == "CIRCLE":
                ok = proche(debut, fin, 2e-3) and abs(abs(balayage) - 2 * math.pi) < 1e-3
                attendu = balayage
                centre = vue(cx, cy)
                pm = (2 * centre[0] - debut[0], 2 * centre[1] - debut[1])
            elif proche(debut, pd, 2e-3) and proche(fin, pf, 2e-3):
                # Counter-clockwise in the drawing: negative sweep in SVG's y-down frame.
                ok = True
                attendu = -(a1 - a0)
                pm = vue(cx + R * math.cos((a0 + a1) / 2), cy + R * math.sin((a0 + a1) / 2))
            elif proche(debut, pf, 2e-3) and proche(fin, pd, 2e-3):
                ok = True
                attendu = a1 - a0
                pm = vue(cx + R * math.cos((a0 + a1) / 2), cy + R * math.sin((a0 + a1) / 2))
            else:
                ok = False
            if not ok:
                continue
            if pm is not None:
                if not proche(milieu, pm, 0.05):
                    continue
                # The turn itself, where the picture's rounding lets it show.
                if R * vue.s * (a1 - a0) > 1.0 and abs(balayage - attendu) > 1e-2:
                    continue
            trouve = e
            break
        if verifier(trouve is not None, f"{nom}: arc dessiné sans arc du dessin : {p.get('d')}"):
            restants.remove(trouve)
    if tolerance:
        verifier(sens_vus == {0, 1}, f"{nom}: les deux sens d'arc attendus, vus {sens_vus}")

    # The legend's figures are the drawing's.
    longueurs = [math.hypot(l.dxf.end.x - l.dxf.start.x, l.dxf.end.y - l.dxf.start.y) for l in lignes_dxf]
    for e in arcs_dxf:
        if e.dxftype() == "CIRCLE":
            longueurs.append(2 * math.pi * e.dxf.radius)
        else:
            s = (e.dxf.end_angle - e.dxf.start_angle) % 360 or 360
            longueurs.append(math.radians(s) * e.dxf.radius)
    n = int(g.get("data-elements"))
    verifier(n == len(longueurs), f"{nom}: légende {n} éléments, dessin {len(longueurs)}")
    textes = [t.text for t in legende.iter(SVG + "text")]
    verifier(any(t and t.startswith(f"Éléments : {n} ") for t in textes),
             f"{nom}: « Éléments : {n} » absent de la légende {textes}")
    lu = [t.split(" : ")[1] for t in textes if t and t.startswith("Plus court élément : ")]
    if longueurs:
        court = float(g.get("data-plus-court"))
        verifier(abs(court - min(longueurs)) <= 1e-9 * max(1.0, court),
                 f"{nom}: plus court élément {court}, dessin {min(longueurs)}")
        verifier(lu and abs(float(lu[0]) - min(longueurs)) <= 1e-5 * min(longueurs),
                 f"{nom}: légende {lu}, dessin {min(longueurs)}")
    else:
        verifier(lu == ["-"], f"{nom}: plus court élément d'une esquisse vide : {lu}")
    esquisse = g.get("data-esquisse")
    verifier(f"Aperçu de l'esquisse « {esquisse} » : {n} élément(s)" in sortie,
             f"{nom}: chiffres de « {esquisse} » absents de la sortie")

    # Deviation colours: each stroke's colour is the scale block holding its
    # deviation, and nothing is above the scale's top.
    echelle = next(x for x in legende.iter(SVG + "g") if x.get("class") == "echelle")
    haut = float(echelle.get("data-haut"))
    blocs = {}
    for b in echelle.iter(SVG + "rect"):
        blocs.setdefault(b.get("fill"), []).append((float(b.get("data-de")), float(b.get("data-a"))))
    ecarts = [p for p in g.iter(SVG + "polyline") if "ecart" in (p.get("class") or "").split()]
    splines = int(g.get("data-splines"))
    verifier(bool(ecarts) == (splines > 0), f"{nom}: {len(ecarts)} écarts pour {splines} spline(s)")
    plus_grand = 0.0
    for p in ecarts:
        v = float(p.get("data-ecart"))
        plus_grand = max(plus_grand, v)
        verifier("hors-echelle" not in p.get("class") and v <= haut,
                 f"{nom}: écart {v} au-dessus du haut de l'échelle {haut}")
        verifier(any(de <= v <= a * (1 + 1e-12) for de, a in blocs.get(p.get("stroke"), [])),
                 f"{nom}: couleur {p.get('stroke')} hors du bloc de l'écart {v}")
    ecart_max = float(g.get("data-ecart-max"))
    if tolerance:
        verifier(haut == tolerance, f"{nom}: haut de l'échelle {haut}, tolérance {tolerance}")
        verifier(g.get("data-ecart-certifie") == "1", f"{nom}: écart non certifié")
        # A certified bound is never below what is measured.
        verifier(plus_grand <= ecart_max <= tolerance,
                 f"{nom}: mesuré {plus_grand}, certifié {ecart_max}, tolérance {tolerance}")
    else:
        verifier(g.get("data-ecart-certifie") == "0", f"{nom}: nombre fixe dit certifié")
        verifier(any(t and "pas de τ" in t for t in textes), f"{nom}: « pas de τ » absent")
        fin = " (mesuré)" if splines else " - (aucune spline convertie)"
        verifier(any(t and t.startswith("Écart maximal :") and t.endswith(fin) for t in textes),
                 f"{nom}: « Écart maximal :…{fin} » absent")
        verifier(abs(haut - plus_grand) <= 1e-12 * max(1.0, haut),
                 f"{nom}: haut {haut}, plus grand écart dessiné {plus_grand}")
    return drapeaux


def mouvements_gcode(texte):
    """The moves of a G-code program in the plane, in millimetres, read here
    on their own: (kind 0-3, start, end, centre or None)."""
    pouces, modal, ici, mouvements = False, None, (0.0, 0.0), []
    for ligne in texte.splitlines():
        ligne = re.sub(r"\(.*?\)", "", ligne).split(";")[0].upper().replace(" ", "")
        mots = re.findall(r"([A-Z])([-+]?[0-9.]+)", ligne)
        v = {}
        for lettre, nombre in mots:
            if lettre == "G":
                g = int(float(nombre))
                if g in (0, 1, 2, 3):
                    modal = g
                elif g == 20:
                    pouces = True
                elif g == 21:
                    pouces = False
            else:
                v[lettre] = float(nombre) * (25.4 if pouces else 1.0)
        if "X" not in v and "Y" not in v:
            continue
        fin = (v.get("X", ici[0]), v.get("Y", ici[1]))
        centre = (ici[0] + v.get("I", 0.0), ici[1] + v.get("J", 0.0)) if modal in (2, 3) else None
        mouvements.append((modal, ici, fin, centre))
        ici = fin
    return mouvements, pouces


def verifier_trajet(nom, g, ngc):
    """The panel of the G-code read back draws the program's moves, each
    where the program puts it, arcs turning the program's way."""
    with open(ngc, encoding="ascii") as f:
        mouvements, pouces = mouvements_gcode(f.read())
    vue = Vue(g)
    legende = next(x for x in g.iter(SVG + "g") if x.get("class") == "legende")
    a_legende = set(id(x) for x in legende.iter())
    rapides = [l for l in g.iter(SVG + "line") if l.get("class") == "rapide" and id(l) not in a_legende]
    lignes = [l for l in g.iter(SVG + "line") if l.get("class") == "ligne" and id(l) not in a_legende]
    arcs = [p for p in g.iter(SVG + "path") if p.get("class") == "arc" and id(p) not in a_legende]
    attendus = {k: [m for m in mouvements if m[0] == k] for k in range(4)}
    verifier(len(rapides) == len(attendus[0]) == int(g.get("data-contours")),
             f"{nom}: {len(rapides)} rapides dessinés, {len(attendus[0])} G0 dans le programme")
    verifier(len(lignes) == len(attendus[1]) == int(g.get("data-lignes")),
             f"{nom}: {len(lignes)} lignes dessinées, {len(attendus[1])} G1 dans le programme")
    verifier(len(arcs) == len(attendus[2]) + len(attendus[3]) == int(g.get("data-arcs")),
             f"{nom}: {len(arcs)} arcs dessinés, {len(attendus[2]) + len(attendus[3])} G2/G3")
    verifier(g.get("data-pouces") == ("1" if pouces else "0"), f"{nom}: unité mal lue")
    for traits, genre in ((rapides, 0), (lignes, 1)):
        for l, (_, a, b, _) in zip(traits, attendus[genre]):
            x1, y1, x2, y2 = (float(l.get(k)) for k in ("x1", "y1", "x2", "y2"))
            verifier(proche((x1, y1), vue(*a), 2e-3) and proche((x2, y2), vue(*b), 2e-3),
                     f"{nom}: G{genre} {a} → {b} dessiné en ({x1}, {y1}) → ({x2}, {y2})")
    arcs_attendus = [m for m in mouvements if m[0] in (2, 3)]
    for p, (genre, a, b, c) in zip(arcs, arcs_attendus):
        debut, cmds = chemins_arcs(p.get("d"))
        r = math.hypot(a[0] - c[0], a[1] - c[1])
        verifier(proche(debut, vue(*a), 2e-3) and proche(cmds[-1][3], vue(*b), 2e-3)
                 and abs(cmds[0][0] - r * vue.s) <= 2e-3,
                 f"{nom}: G{genre} {a} → {b} r {r} dessiné {p.get('d')}")
        # Counter-clockwise in the program (G3): negative sweep on the picture.
        verifier(all(s == (0 if genre == 3 else 1) for _, _, s, _ in cmds),
                 f"{nom}: G{genre} dessiné dans l'autre sens : {p.get('d')}")
        a0 = math.atan2(a[1] - c[1], a[0] - c[0])
        a1 = math.atan2(b[1] - c[1], b[0] - c[0])
        tour = (a1 - a0) % (2 * math.pi) if genre == 3 else (a0 - a1) % (2 * math.pi)
        x, y = debut
        balayage = 0.0
        for (rr, grand, sens, q) in cmds:
            balayage += arc_svg(x, y, rr, grand, sens, q[0], q[1])[3]
            x, y = q
        if r * vue.s * tour > 1.0:
            verifier(abs(abs(balayage) - tour) < 1e-2,
                     f"{nom}: G{genre} de {tour} rad dessiné sur {abs(balayage)} rad")
    return len(mouvements)


def main():
    programme, exemples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as dossier:
        # A sketch named with XML's special characters.
        special = os.path.join(dossier, "special.dxf")
        with open(os.path.join(exemples, "support.dxf"), "rb") as f:
            octets = f.read()
        octets = re.sub(rb"(?m)^SUPPORT(\r?)$", rb'A&B<C"D\1', octets)
        with open(special, "wb") as f:
            f.write(octets)

        # Arcs over half a turn both ways (an arc in a mirrored plane turns
        # clockwise), half a turn, a small one, and a wavy spline.
        grands = os.path.join(dossier, "grands.dxf")
        d = ezdxf.new("R2010")
        m = d.modelspace()
        m.add_arc((0, 0), 10, 0, 270, dxfattribs={"layer": "ARCS"})
        m.add_arc((30, 0), 10, 0, 270, dxfattribs={"layer": "ARCS", "extrusion": (0, 0, -1)})
        m.add_arc((60, 0), 10, 0, 180, dxfattribs={"layer": "ARCS"})
        m.add_arc((90, 0), 10, 30, 130, dxfattribs={"layer": "ARCS"})
        m.add_spline([(0, 20), (10, 30), (20, 15), (35, 40), (50, 20)], dxfattribs={"layer": "ARCS"})
        d.saveas(grands)

        # Several sketches, one with nothing to convert.
        plusieurs = os.path.join(dossier, "plusieurs-source.dxf")
        d = ezdxf.new("R2010")
        m = d.modelspace()
        m.add_spline([(0, 0), (10, 10), (20, -5), (30, 8)], dxfattribs={"layer": "UN"})
        m.add_line((0, -10), (30, -10), dxfattribs={"layer": "UN"})
        m.add_spline([(100, 0), (110, 30), (140, 20), (160, 50)], dxfattribs={"layer": "DEUX"})
        m.add_text("texte", dxfattribs={"layer": "TEXTE"}).set_placement((0, 50))
        d.saveas(plusieurs)

        cas = [
            ("plusieurs", plusieurs, None, ["--arcs", "6"]),
            ("grands-arcs", grands, 0.01, ["--tolerance", "0.01"]),
            ("support-tol", os.path.join(exemples, "support.dxf"), 0.01, ["--tolerance", "0.01"]),
            ("support-fixe", os.path.join(exemples, "support.dxf"), None, ["--arcs", "4"]),
            ("melange-tol", os.path.join(exemples, "melange.dxf"), 0.05, ["--tolerance", "0.05"]),
            ("logo-tol", os.path.join(exemples, "logo.dxf"), 0.001, ["--tolerance", "0.001"]),
            ("speciale", special, None, []),
            # The G-code read back: coarse decimals, so that a path drawn
            # from the contours instead of the program shows; and inches.
            ("melange-gcode", os.path.join(exemples, "melange.dxf"), 0.05,
             ["--tolerance", "0.05", "--decimales", "1"]),
            ("support-gcode-pouces", os.path.join(exemples, "support.dxf"), None,
             ["--arcs", "4", "--pouces", "--decimales", "3"]),
        ]
        for nom, entree, tolerance, options in cas:
            gcode = None
            if nom.find("gcode") >= 0:
                gcode = os.path.join(dossier, nom + ".ngc")
                options = options + ["--gcode", gcode]
            r = convertir(programme, entree, dossier, nom, *options)
            if not r:
                continue
            dxf, svg, sortie = r
            try:
                arbre = ET.parse(svg)
            except ET.ParseError as e:
                fautes.append(f"{nom}: SVG mal formé : {e}")
                continue
            verifier(arbre.getroot().tag == SVG + "svg", f"{nom}: racine {arbre.getroot().tag}")
            doc = ezdxf.readfile(dxf)
            panneaux = [g for g in arbre.iter(SVG + "g") if g.get("class") == "panneau"]
            verifier(panneaux, f"{nom}: aucun panneau")
            drapeaux = set()
            for g in panneaux:
                drapeaux |= verifier_panneau(f"{nom}/{g.get('data-esquisse')}", g, doc, sortie,
                                             tolerance)
            if nom == "plusieurs":
                verifier([g.get("data-esquisse") for g in panneaux] == ["UN", "DEUX", "TEXTE"],
                         f"{nom}: panneaux {[g.get('data-esquisse') for g in panneaux]}")
            if nom == "grands-arcs":
                verifier({(1, 0), (1, 1), (0, 0), (0, 1)} <= drapeaux,
                         f"{nom}: drapeaux (grand arc, sens) vus : {sorted(drapeaux)}")
            if gcode:
                trajets = [g for g in arbre.iter(SVG + "g") if g.get("class") == "trajet"]
                if verifier(len(trajets) == 1, f"{nom}: {len(trajets)} panneau(x) de trajet"):
                    n = verifier_trajet(nom, trajets[0], gcode)
                    verifier(n > 0, f"{nom}: programme sans mouvement")
            else:
                verifier(not [g for g in arbre.iter(SVG + "g") if g.get("class") == "trajet"],
                         f"{nom}: trajet dessiné sans G-code")
            if nom == "speciale":
                verifier([g.get("data-esquisse") for g in panneaux] == ['A&B<C"D'],
                         f"{nom}: noms lus {[g.get('data-esquisse') for g in panneaux]}")
    for f in fautes:
        print(f)
    print(f"{len(fautes)} faute(s)")
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())
