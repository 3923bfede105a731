#!/usr/bin/env python3
"""The cut list of kestrel-convert --liste-debit read back as a spreadsheet
would, with Python's csv module, against the converted drawing read by ezdxf
(an independent reader).

For each run: the file starts with a byte order mark, its columns are the
documented ones, every piece of the converted layer is counted once (the
quantities add up to its arcs and lines), each rolled row's radius and sweep
are those of arcs of the drawing, its length is radius × sweep, its developed
length adds a grip at each end, the rows below the minimum radius are the
flagged ones, and pieces cut to stock fit the bar and keep the total length.

Usage: liste_debit_csv.py KESTREL_CONVERT SAMPLES_DIR
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
from collections import Counter

import ezdxf

COLONNES = ["Repères", "Quantité", "Profil", "Genre", "Rayon", "Angle balayé (°)", "Longueur",
            "Longueur développée", "Coupe au début (°)", "Coupe à la fin (°)",
            "Rayon de cintrage minimal", "Remarque"]
fautes = []


def verifier(condition, message):
    if not condition:
        fautes.append(message)
    return condition


def pieces_du_dessin(chemin, calque):
    """(kind, radius, sweep in degrees, length) of each line and arc of the layer."""
    pieces = []
    for e in ezdxf.readfile(chemin).modelspace().query(f'*[layer=="{calque}"]'):
        t = e.dxftype()
        if t == "LINE":
            pieces.append(("droite", 0.0, 0.0, math.dist(e.dxf.start, e.dxf.end)))
        elif t in ("ARC", "CIRCLE"):
            r = e.dxf.radius
            balayage = 360.0 if t == "CIRCLE" else (e.dxf.end_angle - e.dxf.start_angle) % 360
            pieces.append(("cintrée", r, balayage, r * math.radians(balayage)))
        else:
            pieces.append(("courbe", 0.0, 0.0, None))
    return pieces


def lire_csv(chemin):
    with open(chemin, "rb") as f:
        verifier(f.read(3) == b"\xef\xbb\xbf", f"{chemin}: pas de marque d'ordre des octets")
    with open(chemin, newline="", encoding="utf-8-sig") as f:
        lignes = list(csv.reader(f, delimiter=";"))
    verifier(lignes and lignes[0] == COLONNES, f"{chemin}: colonnes {lignes[0] if lignes else []}")
    for l in lignes[1:]:
        verifier(len(l) == len(COLONNES), f"{chemin}: {len(l)} champs dans {l}")
    return [dict(zip(COLONNES, l)) for l in lignes[1:]]


def nombre(texte):
    verifier("," not in texte, f"virgule décimale sur le convertisseur : {texte}")
    return float(texte)


def controler(nom, dxf, lignes, prise, rayon_min, barre):
    dessin = pieces_du_dessin(dxf, "MELANGE-ARCS")
    verifier(len(dessin) > 3, f"{nom}: dessin converti presque vide ({len(dessin)})")
    genres = Counter()
    total = {"droite": 0.0, "cintrée": 0.0}
    nombre_pieces = 0
    for l in lignes:
        q = int(l["Quantité"])
        verifier(q == len(l["Repères"].split(", ")), f"{nom}: quantité {q} pour {l['Repères']}")
        verifier(l["Profil"] == "profil_tube_40x40.SLDLFP", f"{nom}: profil {l['Profil']}")
        genre = l["Genre"]
        longueur = nombre(l["Longueur"])
        developpee = nombre(l["Longueur développée"])
        if genre == "cintrée":
            r, b = nombre(l["Rayon"]), nombre(l["Angle balayé (°)"])
            # Radius and length to the thousandth, the sweep to the thousandth of a degree.
            arrondi = 5e-4 * (1 + math.radians(b)) + r * math.radians(5e-4)
            verifier(abs(longueur - r * math.radians(b)) <= arrondi + 1e-9 * longueur,
                     f"{nom}: {l['Repères']} longueur {longueur} pour r {r} et {b}°")
            verifier(abs(developpee - longueur - 2 * prise) <= 2e-3,
                     f"{nom}: {l['Repères']} développée {developpee}, longueur {longueur}")
            if barre:
                verifier(developpee <= barre + 1e-3, f"{nom}: {l['Repères']} plus long que la barre")
            # Each rolled row is an arc of the drawing, or one of its n equal parts.
            pareils = [p for p in dessin if p[0] == "cintrée" and abs(p[1] - r) <= 1e-3 and
                       b > 0 and round(p[2] / b) >= 1 and abs(p[2] / round(p[2] / b) - b) <= 2e-3]
            verifier(pareils, f"{nom}: aucun arc de rayon {r} et de {b}° (ou n fois) au dessin")
            signale = l["Remarque"] == "sous le rayon de cintrage minimal"
            verifier(abs(r - rayon_min) <= 1e-3 or signale == (rayon_min > 0 and r < rayon_min),
                     f"{nom}: {l['Repères']} rayon {r}, minimum {rayon_min}, remarque "
                     f"« {l['Remarque']} »")
            verifier(l["Rayon de cintrage minimal"] == "" if not rayon_min else
                     nombre(l["Rayon de cintrage minimal"]) == rayon_min,
                     f"{nom}: rayon minimal {l['Rayon de cintrage minimal']}")
        elif genre == "droite":
            verifier(l["Rayon"] == "" and l["Angle balayé (°)"] == "",
                     f"{nom}: {l['Repères']} droite avec un rayon")
            verifier(abs(developpee - longueur) <= 1e-9, f"{nom}: prise sur une droite")
            if barre:
                verifier(longueur <= barre + 1e-3, f"{nom}: {l['Repères']} plus long que la barre")
        else:
            verifier(genre == "courbe", f"{nom}: genre « {genre} »")
        for coupe in ("Coupe au début (°)", "Coupe à la fin (°)"):
            verifier(l[coupe] == "" or 0 <= nombre(l[coupe]) <= 180,
                     f"{nom}: {l['Repères']} {coupe} {l[coupe]}")
        genres[genre] += q
        nombre_pieces += q
        if genre in total:
            total[genre] += q * longueur
    attendus = Counter(p[0] for p in dessin)
    if not barre:
        verifier(genres == attendus, f"{nom}: pièces {dict(genres)}, dessin {dict(attendus)}")
    for g in total:
        exact = sum(p[3] for p in dessin if p[0] == g)
        # Each figure is rounded to the thousandth.
        verifier(abs(total[g] - exact) <= 5e-4 * nombre_pieces + 1e-6 * exact,
                 f"{nom}: longueur totale {g} {total[g]} au lieu de {exact}")


def main():
    programme, exemples = sys.argv[1], sys.argv[2]
    entree = os.path.join(exemples, "melange.dxf")
    profil = os.path.join(exemples, "profil_tube_40x40.SLDLFP")
    cas = [
        ("arcs 4", ["--arcs", "4"], 0.0, 0.0, 0.0),
        ("tolérance, prise, rayon minimal", ["--tolerance", "0.05"], 40.0, 25.0, 0.0),
        ("barre courte", ["--arcs", "2"], 5.0, 0.0, 20.0),
    ]
    with tempfile.TemporaryDirectory() as dossier:
        for nom, options, prise, rayon_min, barre in cas:
            dxf = os.path.join(dossier, "m.dxf")
            sortie = os.path.join(dossier, "m.csv")
            arguments = [programme, entree, "-o", dxf, "--ecraser", "--profil", profil,
                         "--direction", "Ligne2@MELANGE", "--liste-debit", sortie,
                         "--prise", str(prise), *options]
            if rayon_min:
                arguments += ["--rayon-cintrage-min", str(rayon_min)]
            if barre:
                arguments += ["--decoupe-barre", str(barre)]
            r = subprocess.run(arguments, capture_output=True, text=True)
            if not verifier(r.returncode == 0, f"{nom}: code {r.returncode}\n{r.stdout}{r.stderr}"):
                continue
            lignes = lire_csv(sortie)
            verifier(lignes, f"{nom}: liste vide")
            controler(nom, dxf, lignes, prise, rayon_min, barre)
            signales = sum(int(l["Quantité"]) for l in lignes if l["Remarque"])
            verifier(r.stderr.count("sous le rayon de cintrage minimal") == signales,
                     f"{nom}: {signales} pièce(s) signalée(s) dans la liste, messages :\n{r.stderr}")
            if rayon_min:
                verifier(signales > 0, f"{nom}: aucune pièce sous {rayon_min} à signaler")
            if barre:
                verifier(any("(1/" in l["Repères"] for l in lignes),
                         f"{nom}: aucune pièce coupée à la barre de {barre}")
    for f in fautes:
        print(f)
    print(f"{len(fautes)} faute(s)")
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())
