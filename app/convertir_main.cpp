// kestrel-convert: runs the tool's conversion (and, on request, the weldment
// construction) on a DXF drawing, in the stand-in CAD engine, and saves the
// result as a new DXF drawing; with --lot, on many drawings, each one in a
// process of its own (app/Lot.h).
#include "app/Apercu.h"
#include "app/ContoursGcode.h"
#include "app/FenetreConsole.h"
#include "app/LigneDeCommande.h"
#include "app/ListeDebit.h"
#include "app/Lot.h"
#include "base/Chemin.h"
#include "base/FichierAtomique.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "gcode/Gcode.h"
#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "pipeline/Commandes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <thread>
#ifdef _WIN32
#include <io.h>
// Windows has these under other names. The aliases let the terminal tests in executer and
// executerLot be written once for both platforms.
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

using namespace kestrel;
using namespace kestrel::cad;

namespace {

// Printed by --version and also handed to the batch in executerLot, so a change here reaches both.
constexpr const char* kVersion = "kestrel-convert 0.1.0";

// The ranges and defaults quoted here are repeated by hand from the parser and the option
// structures, so a change to a limit in lireOptions has to be made here too. --bilan is not
// listed: it serves the runs that a batch starts.
constexpr const char* kAide =
    "Usage : kestrel-convert ENTREE.dxf -o SORTIE.dxf [options]\n"
    "        kestrel-convert ENTREE.dxf --gcode FICHIER.ngc [options]\n"
    "        kestrel-convert --lot ENTREE... --dossier-sortie DOSSIER [-j N] [options]\n"
    "\n"
    "Remplace les splines, ellipses et paraboles de chaque esquisse (un calque du dessin)\n"
    "par des lignes et des arcs de cercle, dans une nouvelle esquisse nommée d'après la\n"
    "source suivie de -ARCS, et enregistre le dessin obtenu dans SORTIE.dxf.\n"
    "\n"
    "Options :\n"
    "  -o, --sortie FICHIER   dessin DXF à écrire (obligatoire sans --gcode)\n"
    "  --arcs N               arcs par segment de spline, de 2 à 16 (par défaut 2)\n"
    "  --tolerance T          convertir chaque spline entière avec le moins d'arcs et de\n"
    "                         lignes possible, à moins de T de la courbe (au lieu de --arcs)\n"
    "  --longueur-min L       avec --tolerance : aucun élément plus court que L si la courbe\n"
    "                         le permet (sinon la spline est signalée)\n"
    "  --rayon-min R          avec --tolerance : aucun arc de rayon inférieur à R si la courbe\n"
    "                         le permet (sinon la spline est signalée, avec l'endroit)\n"
    "  --rayon-max R          avec --tolerance : aucun arc de rayon supérieur à R ; une ligne\n"
    "                         le remplace, raccordée par des arcs de rayon R\n"
    "  --angle-max A          avec --tolerance : aucun arc de plus de A degrés (0 < A <= 360)\n"
    "  --esquisse NOM         ne convertir que l'esquisse (le calque) NOM\n"
    "                         (--sketch, l'ancien nom de l'option, reste accepté)\n"
    "  --profil FICHIER       construire aussi les membres soudés avec ce profil...\n"
    "  --direction NOM        ...orienté par le segment NOM (\"Ligne1@Calque\")\n"
    "  --liste-debit F.csv    écrire aussi la liste de débit (avec --profil) en CSV\n"
    "  --prise L              longueur de prise ajoutée à chaque bout d'une pièce cintrée\n"
    "  --rayon-cintrage-min R rayon de cintrage minimal du profil : les pièces cintrées\n"
    "                         plus serrées sont signalées\n"
    "  --table-cintrage F.csv rayon de cintrage minimal par profil (lignes profil;rayon)\n"
    "  --decoupe-barre L      couper les pièces plus longues que la barre L\n"
    "  --ecraser              permettre d'écrire la sortie par-dessus l'entrée ou par-dessus\n"
    "                         un fichier en lecture seule\n"
    "  --polylignes           écrire chaque chaîne convertie en une seule polyligne (LWPOLYLINE)\n"
    "  --r12                  écrire un dessin R12 minimal des seuls calques convertis\n"
    "  --apercu FICHIER.svg   dessiner chaque esquisse convertie (courbes source, arcs et\n"
    "                         lignes créés, jonctions, écart en couleurs) dans FICHIER.svg,\n"
    "                         écrit après le dessin converti, et en afficher les chiffres ;\n"
    "                         avec --gcode, il dessine aussi le trajet du G-code relu\n"
    "  --gcode FICHIER.ngc    écrire aussi (ou seulement) le G-code des chaînes converties,\n"
    "                         lignes et arcs de chaque esquisse, pour une machine de découpe\n"
    "  --dialecte NOM         linuxcnc (par défaut) ou grbl\n"
    "  --pouces               G-code en pouces (G20) au lieu de millimètres (G21)\n"
    "  --decimales N          décimales des coordonnées, de 1 à 6 (par défaut 4)\n"
    "  --avance F             avance de coupe par minute (par défaut 1000 mm ou 40 pouces)\n"
    "  --outil-marche CMD     commande qui met l'outil en marche avant chaque contour (\"M3\")\n"
    "  --outil-arret CMD      commande qui arrête l'outil après chaque contour (\"M5\")\n"
    "  --z-surete Z           hauteur des déplacements rapides\n"
    "  --z-coupe Z            hauteur de coupe, plongée au début de chaque contour\n"
    "                         (avec --z-surete)\n"
    "\n"
    "En lot (--lot), chaque ENTREE est un dessin ou un dossier dont tous les *.dxf, sous-dossiers\n"
    "compris, sont convertis avec les mêmes options, chacun dans un processus à part :\n"
    "  --dossier-sortie DOSSIER  où écrire les dessins convertis, sous leur nom (et, pour ceux\n"
    "                         trouvés dans un dossier, sous le même chemin relatif)\n"
    "  -j, --travaux N        dessins convertis à la fois (par défaut : un par cœur)\n"
    "  --manifeste F          écrire le manifeste en lignes JSON dans F au lieu de\n"
    "                         DOSSIER/manifeste.csv\n"
    "  --avec-gcode           écrire aussi le G-code de chaque dessin à côté de sa sortie\n"
    "                         (même nom, extension .ngc), avec les options du G-code\n"
    "Le manifeste a une ligne par dessin (entrée, sortie, statut, message, éléments, écart\n"
    "maximal, durée) ; un nouveau lot saute les dessins déjà convertis dont l'entrée, les\n"
    "options et la sortie n'ont pas changé. Le lot échoue (code 1) si un dessin échoue,\n"
    "après avoir converti tous les autres.\n"
    "\n"
    "  -h, --help             afficher cette aide\n"
    "  --version              afficher la version\n"
    "\n"
    "Code de sortie : 0 en cas de succès, 1 en cas d'échec, 2 pour des arguments invalides.\n";

// lireOptions fills this in one pass over the arguments, and the rules between options are checked
// afterwards, so the order in which options are typed does not matter to those rules. An empty
// string stands for an option that was not given.
struct Options {
    std::string entree, sortie, esquisse, profil, direction, apercu, gcode;
    gcode::tOptionsGcode optionsGcode;
    // Kept apart from the values, because a value typed by the user can equal the default:
    // "--decimales 4" without --gcode must still be refused.
    bool optionsGcodeDonnees = false;
    int arcs = 2;
    bool ecraser = false;
    drawing::OptionsEcriture ecriture;
    tModeConversion mode;
    // --longueur-min accepts 0, so the length itself cannot tell whether the option was given.
    bool longueurDonnee = false;
    bool limitesDonnees = false; // --rayon-min, --rayon-max or --angle-max
    // A batch: its inputs, and the options each drawing's run is given.
    bool lot = false;
    bool gcodeLot = false; // --avec-gcode: each drawing's G-code beside its output
    std::vector<std::string> entrees;
    std::string dossierSortie, manifeste;
    std::size_t travaux = 0; // 0: one per core
    // The options as they were typed, each followed by its value where it has one, ready to be put
    // on the command line of a drawing's own process.
    std::vector<std::string> argumentsConversion;
    // A drawing's run within a batch leaves its outcome in this file.
    std::string bilan;
    std::string listeDebit, tableCintrage;
    tOptionsDebit debit;
    bool debitDonne = false;
};

// A type of its own, so that main can tell refused arguments (exit code 2, with a pointer to the
// help) from a conversion that failed (exit code 1).
struct ErreurArguments : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A coordinate given on the command line (a height: any sign), read as
// lireLongueur reads.
double lireCoordonnee(const std::string& nom, const std::string& v) {
    double x = 0;
    std::istringstream in(v);
    in.imbue(std::locale::classic());
    in >> x;
    // The stream must have been read to its very end: "12.5" passes, while "12.5mm" and "12,5"
    // stop at the first character that is not part of the number and are refused. A number too
    // large for a double sets the fail bit.
    if (v.empty() || in.fail() || !in.eof() || !std::isfinite(x)) {
        throw ErreurArguments(nom + " attend un nombre (reçu : " + v + ").");
    }
    return x;
}

// A whole number from `min` to `max` given on the command line.
int lireEntier(const std::string& nom, const std::string& v, int min, int max) {
    std::size_t fin = 0;
    int n = 0;
    try {
        // stoi stops at the first character that does not belong to the number and leaves its
        // position in fin: "12x" gives 12 with fin = 2 against a size of 3, hence a refusal. Text
        // without a number, or a number beyond int, throws and is brought to the same refusal by
        // fin = 0.
        n = std::stoi(v, &fin);
    } catch (const std::exception&) {
        fin = 0;
    }
    // An empty value makes fin and the size both 0, and n is still 0, so it is the range that
    // refuses it: min has to stay above 0 for that.
    if (fin != v.size() || n < min || n > max) {
        throw ErreurArguments(nom + " attend un nombre entier de " + std::to_string(min) + " à " +
                              std::to_string(max) + " (reçu : " + v + ").");
    }
    return n;
}

// A length given on the command line: a finite decimal number, read without
// regard to the locale.
double lireLongueur(const std::string& nom, const std::string& v, bool zeroAdmis) {
    double x = 0;
    std::istringstream in(v);
    in.imbue(std::locale::classic());
    in >> x;
    // The same full-read test as in lireCoordonnee, plus the sign. Zero passes when zeroAdmis is
    // set, which the callers do for --longueur-min and --prise; elsewhere a zero is refused, which
    // lets later code read 0 as "not given".
    if (v.empty() || in.fail() || !in.eof() || !std::isfinite(x) || x < 0 ||
        (x == 0 && !zeroAdmis)) {
        throw ErreurArguments(nom + " attend une longueur " +
                              (zeroAdmis ? "positive ou nulle" : "strictement positive") +
                              " (reçu : " + v + ").");
    }
    return x;
}

// What a single run and a batch both check.
void verifierConversion(const Options& o) {
    // A tolerance of 0 can only mean that --tolerance is absent, since lireOptions refuses a typed
    // zero.
    if (o.longueurDonnee && o.mode.tolerance == 0) {
        throw ErreurArguments("--longueur-min va avec --tolerance.");
    }
    if (o.limitesDonnees && o.mode.tolerance == 0) {
        throw ErreurArguments("--rayon-min, --rayon-max et --angle-max vont avec --tolerance.");
    }
    // Equal radii are accepted. The test is skipped when rayonMax is 0, that is, when no upper
    // limit was asked for.
    if (o.mode.rayonMax > 0 && o.mode.rayonMax < o.mode.rayonMin) {
        throw ErreurArguments("--rayon-max doit être au moins égal à --rayon-min.");
    }
    if (o.debitDonne && o.profil.empty()) {
        throw ErreurArguments(
            "Les options de la liste de débit vont avec --profil et --direction.");
    }
    // Both ends of a bent piece are held over the length `prise`, so a bar must leave something
    // between them: with a grip of 150, a bar of 300 is refused and one of 301 leaves 1 to bend.
    if (o.debit.barre > 0 && o.debit.barre <= 2 * o.debit.prise) {
        throw ErreurArguments("--decoupe-barre doit dépasser deux fois --prise : une pièce "
                              "cintrée se prend par ses deux bouts.");
    }
    // The comparison of the two empty() results is an exclusive or: it is true when exactly one of
    // the options is given. With the test on debitDonne above, a cut-list option therefore
    // requires both.
    if (o.profil.empty() != o.direction.empty()) {
        throw ErreurArguments("--profil et --direction vont ensemble.");
    }
}

// A batch's arguments, checked once for all its drawings.
Options verifierLot(Options o) {
    if (o.entrees.empty()) {
        throw ErreurArguments("--lot attend les dessins ou les dossiers à convertir.");
    }
    if (o.dossierSortie.empty()) {
        throw ErreurArguments("--lot attend le dossier où écrire les dessins : --dossier-sortie "
                              "DOSSIER.");
    }
    // Each drawing of a batch gets its own output, named after it.
    if (!o.sortie.empty() || !o.gcode.empty() || !o.apercu.empty()) {
        throw ErreurArguments("En lot, chaque dessin est écrit dans le dossier de sortie : -o, "
                              "--gcode et --apercu n'y ont pas cours (le G-code de chaque dessin "
                              "s'écrit à côté de lui avec --avec-gcode).");
    }
    if (o.optionsGcodeDonnees && !o.gcodeLot) {
        throw ErreurArguments("En lot, les options du G-code vont avec --avec-gcode.");
    }
    // Checked here once, so that bad G-code options stop the batch before a single drawing is
    // started. The error is rethrown as ErreurArguments to keep exit code 2.
    if (o.gcodeLot) {
        try {
            gcode::VerifierOptions(o.optionsGcode);
        } catch (const gcode::ErreurGcode& e) {
            throw ErreurArguments(e.what());
        }
    }
    if (!o.listeDebit.empty()) {
        throw ErreurArguments("En lot, --liste-debit n'a pas cours : chaque dessin l'écrirait "
                              "dans le même fichier.");
    }
    // --bilan belongs to the run of one drawing; main looks at `lot` first and would otherwise
    // leave the file unwritten.
    if (!o.bilan.empty()) {
        throw ErreurArguments("--bilan ne va pas avec --lot.");
    }
    verifierConversion(o);
    return o;
}

// Reads the arguments from left to right, then hands over to verifierLot for a batch or checks a
// single run itself. Returns nothing when help or the version was printed. The first problem met
// is thrown at once, so "--help" wins over a mistake typed after it but not over one typed before
// it.
std::optional<Options> lireOptions(const std::vector<std::string>& arguments) {
    Options o;
    const std::size_t n = arguments.size();
    // Moves i onto the value, so the loop's own increment then goes to the next option. The value
    // is taken as it stands even if it starts with '-', which negative heights need: "--z-coupe
    // -2".
    auto valeur = [&](std::size_t& i, const std::string& nom) -> std::string {
        if (i + 1 >= n) {
            throw ErreurArguments("L'option " + nom + " attend une valeur.");
        }
        return arguments[++i];
    };
    bool optionsLot = false;
    for (std::size_t i = 0; i < n; ++i) {
        // The reference is bound before valeur moves i, so `a` still names the option after its
        // value has been read.
        const std::string& a = arguments[i];
        const std::size_t debut = i;
        // True unless a branch clears it, so a new option is passed on to the drawings' runs by
        // default. An option that concerns the batch itself must clear it, or the run of one
        // drawing would receive it and refuse it.
        bool conversion = true; // an option each drawing of a batch is given
        if (a == "--lot") {
            o.lot = true;
            conversion = false;
        } else if (a == "--dossier-sortie" || a == "--manifeste") {
            (a == "--manifeste" ? o.manifeste : o.dossierSortie) = valeur(i, a);
            // i now stands on the value that valeur has just read, not on the option.
            if (arguments[i].empty()) {
                throw ErreurArguments(a + " attend un chemin.");
            }
            optionsLot = true;
            conversion = false;
        } else if (a == "--avec-gcode") {
            o.gcodeLot = true;
            optionsLot = true;
            conversion = false;
        } else if (a == "-j" || a == "--travaux") {
            o.travaux = static_cast<std::size_t>(lireEntier(a, valeur(i, a), 1, 1024));
            optionsLot = true;
            conversion = false;
        } else if (a == "--bilan") {
            o.bilan = valeur(i, a);
            conversion = false;
        } else if (a == "-h" || a == "--help") {
            std::cout << kAide;
            return std::nullopt;
        } else if (a == "--version") {
            std::cout << kVersion << '\n';
            return std::nullopt;
        } else if (a == "-o" || a == "--sortie") {
            o.sortie = valeur(i, a);
        } else if (a == "--arcs") {
            o.arcs = lireEntier(a, valeur(i, a), 2, 16);
        } else if (a == "--tolerance") {
            o.mode.tolerance = lireLongueur(a, valeur(i, a), false);
        } else if (a == "--longueur-min") {
            o.mode.longueurMin = lireLongueur(a, valeur(i, a), true);
            o.longueurDonnee = true;
        } else if (a == "--rayon-min") {
            o.mode.rayonMin = lireLongueur(a, valeur(i, a), false);
            o.limitesDonnees = true;
        } else if (a == "--rayon-max") {
            o.mode.rayonMax = lireLongueur(a, valeur(i, a), false);
            o.limitesDonnees = true;
        } else if (a == "--angle-max") {
            // The text is kept for the message. lireLongueur already refuses 0 and negative
            // angles, which leaves the upper bound to check; 360 itself is accepted.
            const std::string v = valeur(i, a);
            o.mode.angleMax = lireLongueur(a, v, false);
            if (o.mode.angleMax > 360) {
                throw ErreurArguments("--angle-max attend un angle de plus de 0 à 360 degrés "
                                      "(reçu : " +
                                      v + ").");
            }
            o.limitesDonnees = true;
        } else if (a == "--esquisse" || a == "--sketch") {
            o.esquisse = valeur(i, a);
        } else if (a == "--profil") {
            o.profil = valeur(i, a);
        } else if (a == "--direction") {
            o.direction = valeur(i, a);
        } else if (a == "--liste-debit" || a == "--table-cintrage") {
            (a == "--liste-debit" ? o.listeDebit : o.tableCintrage) = valeur(i, a);
            o.debitDonne = true;
        } else if (a == "--prise" || a == "--rayon-cintrage-min" || a == "--decoupe-barre") {
            // Chooses the field to fill, so the three lengths share one reading. A grip of 0 is a
            // meaningful answer, while a radius or a bar of 0 would read as an absent option,
            // hence the last argument of the call below.
            double& cible = a == "--prise"                ? o.debit.prise
                            : a == "--rayon-cintrage-min" ? o.debit.rayonCintrageMin
                                                          : o.debit.barre;
            cible = lireLongueur(a, valeur(i, a), a == "--prise");
            o.debitDonne = true;
        } else if (a == "--ecraser") {
            o.ecraser = true;
        } else if (a == "--polylignes") {
            o.ecriture.polylignes = true;
        } else if (a == "--apercu") {
            o.apercu = valeur(i, a);
            if (o.apercu.empty()) {
                throw ErreurArguments("--apercu attend le nom du fichier SVG à écrire.");
            }
        } else if (a == "--gcode") {
            o.gcode = valeur(i, a);
            if (o.gcode.empty()) {
                throw ErreurArguments("--gcode attend le nom du fichier G-code à écrire.");
            }
        } else if (a == "--dialecte") {
            const std::string v = valeur(i, a);
            if (v == "linuxcnc") {
                o.optionsGcode.dialecte = gcode::Dialecte::LinuxCnc;
            } else if (v == "grbl") {
                o.optionsGcode.dialecte = gcode::Dialecte::Grbl;
            } else {
                throw ErreurArguments("--dialecte attend linuxcnc ou grbl (reçu : " + v + ").");
            }
            o.optionsGcodeDonnees = true;
        } else if (a == "--pouces") {
            o.optionsGcode.pouces = true;
            o.optionsGcodeDonnees = true;
        } else if (a == "--decimales") {
            o.optionsGcode.decimales =
                lireEntier(a, valeur(i, a), gcode::kDecimalesMin, gcode::kDecimalesMax);
            o.optionsGcodeDonnees = true;
        } else if (a == "--avance") {
            o.optionsGcode.avance = lireLongueur(a, valeur(i, a), false);
            o.optionsGcodeDonnees = true;
        } else if (a == "--outil-marche" || a == "--outil-arret") {
            // Refers to the field itself, so the command is stored before it is tested; the
            // exception then discards the whole of `o`.
            std::string& cible =
                a == "--outil-marche" ? o.optionsGcode.outilMarche : o.optionsGcode.outilArret;
            cible = valeur(i, a);
            if (cible.empty()) {
                throw ErreurArguments(a + " attend une commande de la machine (\"M3\", \"M5\").");
            }
            o.optionsGcodeDonnees = true;
        } else if (a == "--z-surete") {
            o.optionsGcode.zSurete = lireCoordonnee(a, valeur(i, a));
            o.optionsGcodeDonnees = true;
        } else if (a == "--z-coupe") {
            o.optionsGcode.zCoupe = lireCoordonnee(a, valeur(i, a));
            o.optionsGcodeDonnees = true;
        } else if (a == "--r12") {
            o.ecriture.r12 = true;
        } else if (!a.empty() && a[0] == '-') {
            // This branch must stay after the known options. A lone "-" ends up here too, and an
            // input whose name starts with a dash has to be written with a directory in front,
            // such as "./-a.dxf".
            throw ErreurArguments("Option inconnue : " + a);
        } else {
            o.entrees.push_back(a);
            conversion = false;
        }
        if (conversion) {
            // Copies the option together with the value it consumed: for "--arcs 4" at positions 3
            // and 4, debut is 3 and i is 4, so the range [3, 5) takes both words.
            o.argumentsConversion.insert(o.argumentsConversion.end(),
                                         arguments.begin() + static_cast<std::ptrdiff_t>(debut),
                                         arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
    // A batch leaves here, before the checks on the files: `entree` stays empty, and each
    // drawing's own run goes through the single-run checks below with its own paths.
    if (o.lot) {
        return verifierLot(std::move(o));
    }
    if (optionsLot) {
        throw ErreurArguments("--dossier-sortie, -j, --manifeste et --avec-gcode vont avec --lot.");
    }
    if (o.entrees.size() > 1) {
        throw ErreurArguments("Un seul dessin d'entrée est attendu (en trop : " + o.entrees[1] +
                              ").");
    }
    if (o.entrees.empty()) {
        throw ErreurArguments("Indiquez le dessin DXF à convertir.");
    }
    o.entree = o.entrees.front();
    // Either output is enough on its own. With --gcode alone the drawing is converted in memory
    // and `sortie` stays empty, so the code below must allow for an empty output name.
    if (o.sortie.empty() && o.gcode.empty()) {
        throw ErreurArguments(
            "Indiquez le dessin à écrire avec -o SORTIE.dxf (ou le G-code avec --gcode).");
    }
    if (o.optionsGcodeDonnees && o.gcode.empty()) {
        throw ErreurArguments("Les options du G-code vont avec --gcode FICHIER.ngc.");
    }
    if (!o.gcode.empty()) {
        try {
            gcode::VerifierOptions(o.optionsGcode);
        } catch (const gcode::ErreurGcode& e) {
            throw ErreurArguments(e.what());
        }
    }
    verifierConversion(o);
    std::error_code ec;
    // Equal names settle it without touching the disk; `equivalent` then recognises the same file
    // under another spelling or through a link. The overload with an error code gives false
    // instead of throwing when the output does not exist yet.
    const bool sortieEstEntree =
        !o.sortie.empty() &&
        (o.entree == o.sortie ||
         std::filesystem::equivalent(base::CheminNatif(o.entree), base::CheminNatif(o.sortie), ec));
    // Tested before the --ecraser rule, so that --ecraser does not lift it.
    if (sortieEstEntree && o.ecriture.r12) {
        // An R12 output holds only the converted layers: written over the
        // input, it would lose everything else the drawing held.
        throw ErreurArguments("Un dessin --r12 ne contient que les calques convertis : il ne "
                              "peut pas remplacer le dessin d'entrée (choisissez une autre "
                              "sortie).");
    }
    if (!o.ecraser && sortieEstEntree) {
        throw ErreurArguments(
            "La sortie est le dessin d'entrée : ajoutez --ecraser pour le remplacer.");
    }
    // With the error code, a missing output gives a status that is not a regular file, and the
    // read-only test below lets it pass.
    const auto etatSortie = std::filesystem::status(base::CheminNatif(o.sortie), ec);
    constexpr auto kEcriture = std::filesystem::perms::owner_write |
                               std::filesystem::perms::group_write |
                               std::filesystem::perms::others_write;
    // Refused when none of the three write bits is set, as with mode 0444; a file in mode 0644
    // passes. The bits of the file are what counts here, not the rights of the current user.
    if (!o.ecraser && std::filesystem::is_regular_file(etatSortie) &&
        (etatSortie.permissions() & kEcriture) == std::filesystem::perms::none) {
        // The user protected that file: replacing it takes an explicit word.
        throw ErreurArguments("La sortie " + o.sortie +
                              " est en lecture seule : ajoutez --ecraser pour la remplacer.");
    }
    // An empty `b` is an output that was not asked for and matches nothing. `a` gets no such test,
    // so callers check it first. The pairs are spread over the three blocks below: each output is
    // compared with the input and with the outputs before it, and a new kind of output has to join
    // that chain.
    const auto meme = [](const std::string& a, const std::string& b) {
        std::error_code e;
        return !b.empty() && (a == b || std::filesystem::equivalent(base::CheminNatif(a),
                                                                    base::CheminNatif(b), e));
    };
    if (!o.apercu.empty()) {
        // The picture never takes the place of a drawing.
        if (meme(o.apercu, o.entree) || meme(o.apercu, o.sortie)) {
            throw ErreurArguments("L'aperçu doit être un autre fichier que les dessins DXF.");
        }
    }
    if (!o.gcode.empty() &&
        (meme(o.gcode, o.entree) || meme(o.gcode, o.sortie) || meme(o.gcode, o.apercu))) {
        throw ErreurArguments(
            "Le G-code doit être un autre fichier que les dessins DXF et l'aperçu.");
    }
    if (!o.listeDebit.empty() && (meme(o.listeDebit, o.entree) || meme(o.listeDebit, o.sortie) ||
                                  meme(o.listeDebit, o.apercu) || meme(o.listeDebit, o.gcode))) {
        throw ErreurArguments("La liste de débit doit être un autre fichier que les dessins, "
                              "l'aperçu et le G-code.");
    }
    return o;
}

// The figures of a conversion within a tolerance, over the splines of the
// sketch just converted.
void rapportTolerance(const std::string& nom, const tBilanPassage& bilan) {
    // No spline was fitted within a tolerance, so there are no figures to give and no line is
    // printed.
    if (bilan.nbSplinesAjustees == 0) {
        return;
    }
    const tModeConversion& mode = bilan.reglages.mode;
    std::ostringstream o;
    // Keeps the decimal point in the figures whatever the global locale is.
    o.imbue(std::locale::classic());
    o << "Esquisse « " << nom << " », tolérance " << mode.tolerance << " : "
      << bilan.nbSplinesAjustees << " spline(s) en " << bilan.nbElementsAjustes
      << " élément(s), écart maximal certifié " << bilan.ecartCertifie << ", plus court élément "
      << bilan.plusCourt;
    // A limit of 0 was not asked for and is left out of the line; the same test guards the two
    // radius limits below.
    if (mode.longueurMin > 0) {
        o << " (" << bilan.nbCourts << " sous la longueur minimale " << mode.longueurMin << ")";
    }
    if (mode.rayonMin > 0) {
        o << ", " << bilan.nbSousRayonMin << " arc(s) sous le rayon minimal " << mode.rayonMin;
        if (bilan.nbHorsToleranceRayonMin > 0) {
            o << " (" << bilan.nbHorsToleranceRayonMin
              << " spline(s) le gardent au-delà de la tolérance, jusqu'à " << bilan.ecartRayonMin
              << ")";
        }
    }
    if (mode.rayonMax > 0) {
        o << ", " << bilan.nbSurRayonMax << " arc(s) au-dessus du rayon maximal " << mode.rayonMax;
    }
    std::cout << o.str() << '\n';
}

// Converts one sketch as the "Spline to Arcs" command does.
void convertirEsquisse(const Ref<IModelDoc2>& doc, const std::string& nom,
                       const tReglagesPassage& reglages, FenetreConsole& fenetre,
                       std::vector<tPanneauApercu>* apercu, tContoursGcode* contours,
                       tBilanDessin& bilanDessin) {
    // The sketch's name is not passed to ConversionEsquisse: the command finds its sketch through
    // the document's selection. The earlier selection is therefore cleared first, so that this
    // sketch is the one selected.
    doc->ClearSelection2(true);
    doc->Extension()->SelectByID2(nom, "SKETCH", 0, 0, 0, false, 0, nullptr, 0);
    const tBilanPassage bilan = ConversionEsquisse(swApp, doc, reglages);
    // The result of SelectByID2 is not looked at above; a selection that did not take surfaces
    // here, as an outcome other than Convertie.
    if (bilan.issue != IssueConversion::Convertie) {
        throw std::runtime_error("Esquisse introuvable : " + nom);
    }
    fenetre.FinProgression();

    // The name handed back is the one printed further down, rather than a second composition of
    // nom + "-ARCS".
    const std::string cree = drawing::NommerEsquisse(doc, bilan.esquisseCreee, nom + "-ARCS");
    // A spline that could not be converted does not stop the run: it is named on the error stream,
    // counted in the summary below, and the exit code does not change.
    for (const tResultatEntite& e : bilan.entites) {
        if (!e.echec.empty()) {
            std::cerr << "La spline " << e.nom << " de l'esquisse « " << nom
                      << " » n'a pas été convertie : " << e.echec << '\n';
        }
    }
    std::cout << "Esquisse « " << nom << " » : " << bilan.entites.size()
              << " entité(s) convertie(s) en " << bilan.nbSegmentsCrees
              << " segment(s), esquisse « " << cree << " »";
    if (bilan.nbNonConverties > 0) {
        std::cout << ", " << bilan.nbNonConverties << " spline(s) non convertie(s)";
    }
    std::cout << '\n';
    rapportTolerance(nom, bilan);
    bilanDessin.elements += bilan.nbSegmentsCrees;
    if (bilan.nbSplinesAjustees > 0) {
        // Keeps the largest deviation over the drawing's sketches. The first sketch with fitted
        // splines sets the value and later ones can only raise it: 0.01, then 0.03, then 0.02
        // gives 0.03. Sketches without fitted splines leave it alone, and ecartCertifie tells
        // whether a value was set at all.
        bilanDessin.ecart = bilanDessin.ecartCertifie
                                ? std::max(bilanDessin.ecart, bilan.ecartCertifie)
                                : bilan.ecartCertifie;
        bilanDessin.ecartCertifie = true;
    }
    // A null pointer here, as for `apercu` below, means that this output was not asked for, and
    // the work of collecting it is skipped.
    if (contours) {
        AjouterContours(bilan, *contours);
    }
    if (apercu) {
        apercu->push_back(PanneauApercu(bilan.esquisseSource, bilan.esquisseCreee, bilan));
        std::cout << ResumeApercu(apercu->back()) << '\n';
    }
}

// Builds the members along the sketch just converted and prints their cut
// list; adds them to `debit` for the CSV.
void construireMembres(const Ref<IModelDoc2>& document, const Options& o, FenetreConsole& fenetre,
                       std::vector<tMembreDebit>& debit) {
    // Receives no sketch name, so it has to run right after the conversion of its sketch and
    // before the next one is converted.
    const tBilanSoudure bilan = CommandeSoudure(document, o.profil);
    fenetre.FinProgression();
    const auto membres = MembresDebit(bilan, o.profil, o.debit);
    std::cout << "Liste de débit :\n" << TexteDebit(membres);
    // Pieces bent too tightly are reported on the error stream but do not make the run fail.
    for (const std::string& alerte : AlertesCintrage(membres)) {
        std::cerr << alerte << '\n';
    }
    debit.insert(debit.end(), membres.begin(), membres.end());
}

// The machine's program, after the drawing: a program that cannot be
// written costs the user no converted drawing.
void ecrireGcode(const Options& o, const tContoursGcode& contours) {
    // Names what the program will not cut before the file is written, so the user learns it even
    // if the writing fails.
    for (const std::string& nom : contours.laisses) {
        std::cerr << "G-code : " << nom << " laissé de côté.\n";
    }
    gcode::tBilanGcode b;
    // The program is built whole in memory and then written in one step: if building it throws,
    // the file at o.gcode has not been touched.
    const std::string programme = gcode::ProgrammeGcode(contours.contours, o.optionsGcode, &b);
    base::EcrireAtomiquement(o.gcode, programme);
    std::cout << "G-code enregistré : " << o.gcode << " (" << b.nbContours << " contour(s), "
              << b.nbArcs << " arc(s), " << b.nbLignes << " ligne(s)";
    if (b.nbArcsEnLignes > 0) {
        std::cout << ", " << b.nbArcsEnLignes
                  << " arc(s) trop petits ou trop plats écrits en lignes";
    }
    std::cout << ")\n";
}

int executer(const Options& o, tBilanDessin& bilanDessin) {
    engine::EnregistrerServeurs(drawing::NouvelleApplication());
    swApp = Caster<ISldWorks>(CreerObjet("SldWorks.application.31"));
    // Installed before the drawing is opened, so that the messages about unreadable entities come
    // out first; the count printed after opening refers to them as "ci-dessus".
    InstallerAvertissement([](const std::string& t) { std::cerr << t << '\n'; });
    // A drawing of a batch shows no progress: the batch shows its own.
    FenetreConsole fenetre(o.direction, o.bilan.empty() && isatty(STDERR_FILENO));
    // The seam keeps a pointer to a local object, so it must be detached when this function is
    // left: the end of the function does it on success, the catch blocks of executerPourLot and
    // main do it after an exception. The direction segment given to --direction travels through
    // this window.
    InstallerFenetre(&fenetre);
    // --arcs counts arcs per spline piece: two per bi-arc. The geometry of
    // every created segment is kept only for the members' cut list.
    const tReglagesPassage reglages{o.arcs / 2, o.mode, !o.profil.empty()};

    std::int32_t erreurs = 0, avertissements = 0;
    if (!swApp->OpenDoc6(o.entree, code::kDocPiece, code::kOuvertureSilencieuse, "", erreurs,
                         avertissements)) {
        throw std::runtime_error("Impossible d'ouvrir le dessin : " + o.entree);
    }
    // swDoc is shared state declared elsewhere, and `doc` is a reference to it rather than a
    // second handle: assigning swDoc during the run would change `doc` too.
    swDoc = Caster<IModelDoc2>(swApp->ActiveDoc());
    const Ref<IModelDoc2>& doc = swDoc;
    if (avertissements > 0) {
        std::cerr << avertissements
                  << " entité(s) du dessin n'ont pu être lues (voir ci-dessus).\n";
    }

    // The list is taken before the first conversion, so the -ARCS sketches added along the way are
    // not converted in their turn.
    std::vector<std::string> noms = drawing::NomsEsquisses(doc);
    if (!o.esquisse.empty()) {
        if (std::find(noms.begin(), noms.end(), o.esquisse) == noms.end()) {
            // The message lists the sketches the drawing does hold, or "aucune", so a mistyped
            // layer name can be corrected from it.
            std::string liste;
            for (const auto& n : noms) {
                liste += (liste.empty() ? "" : ", ") + n;
            }
            throw std::runtime_error(
                "Esquisse introuvable : " + o.esquisse +
                " (esquisses du dessin : " + (liste.empty() ? "aucune" : liste) + ")");
        }
        noms = {o.esquisse};
    }
    // Checked before the loop, so a wrong profile path is reported before time is spent on the
    // conversions.
    if (!o.profil.empty() && !std::filesystem::exists(base::CheminNatif(o.profil))) {
        throw std::runtime_error(std::string("Fichier de profil introuvable : ") + o.profil);
    }
    // `o` is constant, so the bending table is loaded into a copy; construireMembres must be given
    // this copy and not `o`, or the table would have no effect.
    Options options = o;
    if (!o.tableCintrage.empty()) {
        options.debit.table = LireTableCintrage(o.tableCintrage);
    }
    std::vector<tMembreDebit> debit;
    std::vector<tPanneauApercu> panneaux;
    tContoursGcode contours;
    // Conversion and members alternate, sketch by sketch, because the members follow the sketch
    // just converted. The panels, contours and cut list gather over the whole loop and are written
    // once after it.
    for (std::size_t i = 0; i < noms.size(); ++i) {
        const std::string& nom = noms[i];
        fenetre.Esquisse(i + 1, noms.size());
        convertirEsquisse(doc, nom, reglages, fenetre, o.apercu.empty() ? nullptr : &panneaux,
                          o.gcode.empty() ? nullptr : &contours, bilanDessin);
        if (!o.profil.empty()) {
            construireMembres(doc, options, fenetre, debit);
        }
    }
    // The drawing is written first: if the G-code, the cut list or the preview then fails, the run
    // ends with an error but the converted drawing stays on disk.
    if (!o.sortie.empty()) {
        drawing::EnregistrerDessin(doc, o.sortie, o.ecriture);
        std::cout << "Dessin converti enregistré : " << o.sortie << '\n';
    }
    // Stays empty unless both --gcode and --apercu were given; EcrireApercu then receives a null
    // pointer and no path to draw.
    std::optional<tTrajetApercu> trajet;
    if (!o.gcode.empty()) {
        ecrireGcode(o, contours);
        if (!o.apercu.empty()) {
            // The program as the machine will read it, from the file itself.
            trajet = tTrajetApercu{o.gcode, gcode::LireTrajet(base::LireFichier(o.gcode))};
        }
    }
    if (!o.listeDebit.empty()) {
        EcrireListeDebit(o.listeDebit, debit, '.');
        std::cout << "Liste de débit enregistrée : " << o.listeDebit << '\n';
    }
    // The picture comes after the drawing: a picture that cannot be written
    // costs the user no converted drawing.
    if (!o.apercu.empty()) {
        EcrireApercu(o.apercu, panneaux, trajet ? &*trajet : nullptr);
        std::cout << "Aperçu enregistré : " << o.apercu << '\n';
    }
    // `fenetre` is destroyed when this function returns, so the seam is emptied while the object
    // still exists.
    InstallerFenetre(nullptr);
    LibererEtatEntites();
    engine::RetirerServeurs();
    return 0;
}

// One drawing of a batch: the run's messages go into its outcome, which the
// batch reads from the file --bilan names, instead of onto the batch's
// terminal, where several runs would mix them.
int executerPourLot(const Options& o) {
    // A batch killed outright leaves this run to finish on its own: its
    // output is written whole, and the next batch converts it again, to the
    // same bytes, since no row records it.
    std::ostringstream sortie, erreurs;
    // The two streams write into local buffers from here on, so both must get their own buffers
    // back before this function returns. The error text goes into the outcome; the text in
    // `sortie` is not read again.
    std::streambuf* const ancienneSortie = std::cout.rdbuf(sortie.rdbuf());
    std::streambuf* const anciennesErreurs = std::cerr.rdbuf(erreurs.rdbuf());
    tBilanDessin bilan;
    // Starts as a failure, so that an exception leaves both the exit code and bilan.converti
    // saying so without further work in the handler.
    int code = 1;
    try {
        code = executer(o, bilan);
        bilan.converti = code == 0;
    } catch (const std::exception& e) {
        // Added after the warnings already captured, so the message in the outcome ends with the
        // reason for the stop.
        erreurs << e.what() << '\n';
        InstallerFenetre(nullptr);
    }
    // Put back before the outcome is written, so that a failure to write it reaches the real error
    // stream.
    std::cout.rdbuf(ancienneSortie);
    std::cerr.rdbuf(anciennesErreurs);
    bilan.message = erreurs.str();
    try {
        base::EcrireAtomiquement(o.bilan, TexteBilan(bilan));
    } catch (const std::exception& e) {
        std::cerr << "kestrel-convert : " << e.what() << '\n';
        // A run whose outcome could not be written counts as failed even if the drawing was
        // converted, since the batch has no file to read its result from.
        return 1;
    }
    return code;
}

// The file --bilan names, when the arguments are refused before it is read.
std::string bilanDemande(const std::vector<std::string>& arguments) {
    // Searches the raw words, because lireOptions threw and its Options are lost. The bound i + 1
    // guarantees that a value follows; a final "--bilan" without one gives an empty name, and main
    // then writes no file.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--bilan") {
            return arguments[i + 1];
        }
    }
    return "";
}

int executerLot(const Options& o) {
    try {
        // The direction is empty because no drawing is converted in this process: the window
        // serves the batch's own progress, when the error stream is a terminal.
        FenetreConsole fenetre("", isatty(STDERR_FILENO));
        tOptionsLot lot;
        lot.entrees = o.entrees;
        lot.dossierSortie = o.dossierSortie;
        // hardware_concurrency may return 0 when the number of cores is unknown, and the maximum
        // with 1 keeps at least one drawing going.
        lot.travaux = o.travaux > 0 ? o.travaux : std::max(1u, std::thread::hardware_concurrency());
        lot.manifeste = o.manifeste;
        // The path of this very program: each drawing is converted by starting it again, with
        // argumentsConversion as its options.
        lot.executable = CheminExecutable();
        lot.version = kVersion;
        lot.argumentsConversion = o.argumentsConversion;
        lot.gcode = o.gcodeLot;
        // The handler for ErreurEntreesLot comes first and gives exit code 2, as for other wrong
        // arguments; moved after the general handler it would no longer be reached.
        return ExecuterLot(lot, fenetre);
    } catch (const ErreurEntreesLot& e) {
        std::cerr << "kestrel-convert : " << e.what() << "\nEssayez « kestrel-convert --help ».\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kestrel-convert : " << e.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the first output, since the help and the messages hold accented text in UTF-8.
    ConsoleUtf8();
    std::optional<Options> options;
    // Declared outside the try block so that the handler can still search it for --bilan.
    std::vector<std::string> arguments;
    try {
        arguments = ArgumentsUtf8(argc, argv);
        options = lireOptions(arguments);
    } catch (const ErreurArguments& e) {
        std::cerr << "kestrel-convert : " << e.what() << "\nEssayez « kestrel-convert --help ».\n";
        // In a run started by a batch, a refusal has to reach the batch as well: the outcome file
        // gets the message, so the batch can give the reason for this drawing. Outside a batch the
        // name is empty and nothing is written.
        if (const std::string bilan = bilanDemande(arguments); !bilan.empty()) {
            tBilanDessin b;
            b.message = e.what();
            try {
                base::EcrireAtomiquement(bilan, TexteBilan(b));
            } catch (const std::exception& f) {
                std::cerr << "kestrel-convert : " << f.what() << '\n';
            }
        }
        return 2;
    }
    // Help or the version was printed, which counts as success.
    if (!options) {
        return 0;
    }
    if (options->lot) {
        return executerLot(*options);
    }
    // Asked after `lot`; verifierLot refuses the two together, so a single test is enough here.
    if (!options->bilan.empty()) {
        return executerPourLot(*options);
    }
    try {
        // executer needs somewhere to put its figures; outside a batch they are dropped, the same
        // facts having been printed along the way.
        tBilanDessin bilan;
        return executer(*options, bilan);
    } catch (const std::exception& e) {
        std::cerr << "kestrel-convert : " << e.what() << '\n';
        InstallerFenetre(nullptr);
        return 1;
    }
}
