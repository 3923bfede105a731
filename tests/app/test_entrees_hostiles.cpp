// Drawings made to hurt, given to kestrel-convert in a child process whose
// memory is bounded (1 GB of address space, or the sanitizer's resident
// limit) and whose processor time is bounded: each ends with exit status 1
// and a clear message, or opens with the bad entity refused by name.
#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro while Clang answers through __has_feature. That test
// has its own nested #if because a preprocessor without __has_feature could not parse the call,
// even behind a defined() check on the same line.
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

// Exactly one of the two numbers moves from its default: a normal exit sets code and leaves signal
// at 0, a kill sets signal and leaves code at -1, which no case expects.
struct Resultat {
    int code = -1;  // exit status, -1 when killed
    int signal = 0; // the signal that killed it
    std::string sortie;
};

// Runs the converter in a forked child so that the limits bind that child and not the test
// program. The parent waits, decodes the status, then reads the journal, which is complete by then
// because its writer has ended.
Resultat convertir(const fs::path& entree, const fs::path& sortie, const fs::path& journal) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both outputs share one open file and so one write offset: messages and errors follow
        // each other instead of overwriting.
        dup2(fd, 1);
        dup2(fd, 2);
        // Twenty seconds of processor time, soft and hard limit alike. Limits survive execl, so
        // they bear on the converter; running over ends it by a signal, which the parent reports
        // in Resultat::signal.
        rlimit cpu{20, 20};
        setrlimit(RLIMIT_CPU, &cpu);
        if (kAsan) {
            // The sanitizer reserves terabytes of address space: bound what
            // is resident instead.
            setenv("ASAN_OPTIONS", "detect_leaks=1:hard_rss_limit_mb=1024", 1);
        } else {
            // 1L << 30 is 1,073,741,824 bytes. Beyond it an allocation fails inside the converter,
            // which must then end by itself with a message.
            rlimit memoire{1L << 30, 1L << 30};
            setrlimit(RLIMIT_AS, &memoire);
        }
        // The last argument is cast because a variadic call needs a true null pointer as its end
        // mark.
        execl(KESTREL_CONVERT, KESTREL_CONVERT, entree.c_str(), "-o", sortie.c_str(), "--arcs", "8",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and the stdio buffers copied
        // from the test program, and 127 matches neither expected status, 0 or 1, so the case
        // fails visibly.
        _exit(127);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    Resultat r;
    if (WIFEXITED(statut)) {
        r.code = WEXITSTATUS(statut);
    } else if (WIFSIGNALED(statut)) {
        r.signal = WTERMSIG(statut);
    }
    std::ifstream f(journal);
    std::stringstream s;
    // With an empty journal this insertion sets the fail bit of s, but s.str() still gives an
    // empty string.
    s << f.rdbuf();
    r.sortie = s.str();
    return r;
}

// A drawing is a series of line pairs, group code then value. contenu must hold whole pairs and
// end with a newline, since the 0 of ENDSEC is glued right behind it.
std::string section(const std::string& nom, const std::string& contenu) {
    return "0\nSECTION\n2\n" + nom + "\n" + contenu + "0\nENDSEC\n";
}

// Without blocks the BLOCKS section is left out altogether, not written empty.
std::string dessin(const std::string& entites, const std::string& blocs = "") {
    std::string d = section("HEADER", "9\n$ACADVER\n1\nAC1015\n");
    if (!blocs.empty()) {
        d += section("BLOCKS", blocs);
    }
    return d + section("ENTITIES", entites) + "0\nEOF\n";
}

// A valid line from (0, 0) to (5, 5) on layer BON. Set beside a bad entity, it leaves the
// converter something to convert, hence the expected status 0.
const std::string kLigne = "0\nLINE\n5\n1A\n8\nBON\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n";

// Blocks B0 .. B24, each holding ten references to the one before: 10^24
// lines once expanded.
std::string blocsExponentiels() {
    std::string b = "0\nBLOCK\n2\nB0\n10\n0\n20\n0\n30\n0\n" + kLigne + "0\nENDBLK\n";
    // Each turn multiplies the lines by ten: B1 stands for 10, B2 for 100, B24 for 10^24, while
    // the text holds only 24 x 10 = 240 references.
    for (int i = 1; i < 25; ++i) {
        b += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n10\n0\n20\n0\n30\n0\n";
        for (int k = 0; k < 10; ++k) {
            b += "0\nINSERT\n8\n0\n2\nB" + std::to_string(i - 1) + "\n10\n" + std::to_string(k) +
                 "\n20\n0\n30\n0\n";
        }
        b += "0\nENDBLK\n";
    }
    return b;
}

// Blocks B0 .. B69999, each referring to the one before: nested far deeper
// than any stack allows to follow by recursion.
std::string blocsProfonds() {
    std::string b = "0\nBLOCK\n2\nB0\n10\n0\n20\n0\n30\n0\n" + kLigne + "0\nENDBLK\n";
    // One reference per block keeps the expanded size at a single line, so depth alone is put to
    // the test here, not volume.
    for (int i = 1; i < 70000; ++i) {
        b += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n10\n0\n20\n0\n30\n0\n0\nINSERT\n8\n0\n2\nB" +
             std::to_string(i - 1) + "\n0\nENDBLK\n";
    }
    return b;
}

// A block holding a reference to `bloc` in an array of n x n copies.
std::string blocMinsert(const std::string& nom, const std::string& bloc, int n) {
    // Groups 70 and 71 give the columns and rows, 44 and 45 their spacing. With n = 1000 one short
    // reference stands for 1,000,000 copies.
    return "0\nBLOCK\n2\n" + nom + "\n10\n0\n20\n0\n30\n0\n0\nINSERT\n8\n0\n2\n" + bloc + "\n70\n" +
           std::to_string(n) + "\n71\n" + std::to_string(n) + "\n44\n1\n45\n1\n0\nENDBLK\n";
}

// contenu is a std::string because some drawings hold null bytes, which a plain C string would cut
// short. message is searched as a fragment, not compared with the whole output.
struct Cas {
    const char* nom;
    std::string contenu;
    int code;            // expected exit status
    const char* message; // in the output
};

} // namespace

TEST(EntreesHostiles, RefuseesClairementDansDesLimites) {
    // Degree 3 is already given here, so a case adding another group 71 gives it twice. The
    // counts, groups 72 and 73, are left out for the cases to add.
    const std::string spline = "0\nSPLINE\n5\n2F\n8\nS\n70\n8\n71\n3\n";
    const std::string poles = "10\n0\n20\n0\n30\n0\n10\n1\n20\n1\n30\n0\n10\n2\n20\n0\n30\n0\n"
                              "10\n3\n20\n1\n30\n0\n";
    // Eight knots suit four poles of degree 3 (4 + 3 + 1 = 8), so the curve is sound and a refusal
    // can only come from what a case adds or replaces.
    const std::string noeuds = "40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n";
    const std::string valide = dessin(kLigne);
    // A bad entity costs only itself and expects 0; a file unreadable as a whole expects 1. Counts
    // in the messages follow from the drawings: 32767 x 32767 = 1073676289 references, and 700 x
    // 700 = 490,000 uses of the missing block give one named plus 489,999 others. Strings with
    // null bytes are built with an explicit length, which must be adjusted if their text changes.
    const Cas cas[] = {
        {"nombre de sommets démesuré",
         dessin(kLigne +
                "0\nLWPOLYLINE\n5\n30\n8\nP\n90\n4000000000\n10\n0\n20\n0\n10\n1\n20\n1\n"),
         0, "LWPOLYLINE (handle 30) refusée : 4000000000 sommets annoncés, 2 présents"},
        {"nombres de pôles et de noeuds démesurés",
         dessin(kLigne + spline + "72\n999999999999\n73\n4294967295\n" + noeuds + poles), 0,
         "SPLINE (handle 2F) refusée : 999999999999 noeuds annoncés"},
        {"nombre donné deux fois", dessin(kLigne + spline + "72\n8\n72\n8\n" + noeuds + poles), 0,
         "SPLINE (handle 2F) refusée : nombre de noeuds donné deux fois"},
        {"coordonnée énorme",
         dessin(kLigne + "0\nLINE\n5\n31\n8\nL\n10\n1e300\n20\n0\n11\n1\n21\n1\n"), 0,
         "LINE (handle 31) refusée : valeur hors limites (groupe 10, « 1e300 »)"},
        {"coordonnée hors des doubles",
         dessin(kLigne + "0\nLINE\n5\n32\n8\nL\n10\n1e999\n20\n0\n11\n1\n21\n1\n"), 0,
         "LINE (handle 32) refusée : valeur non finie"},
        {"NaN", dessin(kLigne + "0\nCIRCLE\n5\n33\n8\nC\n10\nnan\n20\n0\n40\n1\n"), 0,
         "CIRCLE (handle 33) refusée : valeur non finie (groupe 10, « nan »)"},
        {"infini", dessin(kLigne + "0\nARC\n5\n34\n8\nC\n10\n0\n20\n0\n40\ninf\n50\n0\n51\n90\n"),
         0, "ARC (handle 34) refusée : valeur non finie"},
        {"nombre illisible",
         dessin(kLigne + "0\nLINE\n5\n35\n8\nL\n10\n1,5\n20\n0\n11\n1\n21\n1\n"), 0,
         "LINE (handle 35) refusée : nombre illisible"},
        {"degré démesuré",
         dessin(kLigne + "0\nSPLINE\n5\n2F\n8\nS\n71\n1000000000\n" + noeuds + poles), 0,
         "SPLINE (handle 2F) refusée : valeur hors limites (groupe 71"},
        {"degré donné deux fois", dessin(kLigne + spline + "71\n2\n" + noeuds + poles), 0,
         "SPLINE (handle 2F) refusée : degré donné deux fois"},
        {"poids nul", dessin(kLigne + spline + noeuds + poles + "41\n0\n41\n1\n41\n1\n41\n1\n"), 0,
         "SPLINE (handle 2F) refusée : poids nul ou négatif"},
        {"poids extrêmes",
         dessin(kLigne + "0\nSPLINE\n5\n36\n8\nS\n70\n12\n71\n3\n" + noeuds + poles +
                "41\n1e-11\n41\n1e11\n41\n1e-11\n41\n1e11\n"),
         0, "BON"},
        {"blocs imbriqués exponentiels",
         dessin(kLigne + "0\nINSERT\n5\n37\n8\n0\n2\nB24\n10\n0\n20\n0\n30\n0\n",
                blocsExponentiels()),
         0, "INSERT (handle 37) refusée : le bloc « B24 »"},
        {"bloc qui se référence",
         dessin(kLigne + "0\nINSERT\n5\n38\n8\n0\n2\nA\n10\n0\n20\n0\n30\n0\n",
                "0\nBLOCK\n2\nA\n10\n0\n20\n0\n30\n0\n" + kLigne +
                    "0\nINSERT\n8\n0\n2\nA\n10\n1\n20\n0\n30\n0\n0\nENDBLK\n"),
         0, "INSERT (handle 38) refusée"},
        {"tableau de références démesuré",
         dessin(kLigne + "0\nINSERT\n5\n39\n8\n0\n2\nA\n70\n32767\n71\n32767\n44\n1\n45\n1\n",
                "0\nBLOCK\n2\nA\n10\n0\n20\n0\n30\n0\n" + kLigne + "0\nENDBLK\n"),
         0, "INSERT (handle 39) refusée : tableau de 1073676289 références"},
        {"blocs imbriqués sur 70 000 niveaux",
         dessin(kLigne + "0\nINSERT\n5\n40\n8\n0\n2\nB69999\n", blocsProfonds()), 0,
         "INSERT (handle 40) refusée : le bloc « B69999 » imbrique des références de blocs sur "
         "plus de 32 niveaux"},
        {"tableaux démesurés dans un bloc jamais inséré",
         dessin(kLigne, "0\nBLOCK\n2\nL\n10\n0\n20\n0\n30\n0\n" + kLigne + "0\nENDBLK\n" +
                            blocMinsert("M1", "L", 1000) + blocMinsert("M2", "L", 1000) +
                            blocMinsert("M3", "L", 1000) + blocMinsert("M4", "L", 1000)),
         0, "Esquisse « BON » : 1 entité(s)"},
        {"tableau inséré qui dépasse le budget",
         dessin(kLigne + "0\nINSERT\n5\n41\n8\n0\n2\nM1\n",
                "0\nBLOCK\n2\nL\n10\n0\n20\n0\n30\n0\n" + kLigne + kLigne + "0\nENDBLK\n" +
                    blocMinsert("M1", "L", 1000)),
         0, "INSERT (handle 41) refusée : le bloc « M1 » et les blocs qu'il référence"},
        {"bloc absent nommé un demi-million de fois",
         dessin(kLigne + "0\nINSERT\n5\n42\n8\n0\n2\nA\n70\n700\n71\n700\n44\n1\n45\n1\n",
                "0\nBLOCK\n2\nA\n10\n0\n20\n0\n30\n0\n0\nINSERT\n5\n50\n8\n0\n2\nX\n0\nENDBLK\n"),
         0, "INSERT (handle 50) refusée : bloc « X » introuvable (… et 489 999 autres)"},
        {"fichier tronqué", valide.substr(0, valide.size() / 2), 1, "tronqué"},
        {"fin de fichier absente", valide.substr(0, valide.find("0\nEOF")), 1, "tronqué"},
        {"dessin binaire", std::string("AutoCAD Binary DXF\r\n\x1a\0", 23) + "garbage", 1,
         "binaires"},
        {"fichier vide", "", 1, "n'est pas un dessin DXF"},
        {"octets nuls", std::string("0\nSECTION\n\0\0\0", 13), 1, "n'est pas un dessin DXF"},
        {"code de groupe démesuré", "0\nSECTION\n2\nENTITIES\n99999999999\nX\n0\nENDSEC\n0\nEOF\n",
         1, "illisible à la ligne 5"},
        {"polyligne sans fin de séquence",
         dessin(kLigne + "0\nPOLYLINE\n5\n3A\n8\nP\n66\n1\n70\n0\n0\nVERTEX\n8\nP\n10\n0\n20\n0\n"
                         "0\nVERTEX\n8\nP\n10\n1\n20\nabc\n"),
         0, "POLYLINE (handle 3A) refusée : nombre illisible"},
    };
    const kestrel::test::DossierTemporaire temporaire;
    for (const auto& c : cas) {
        const fs::path entree = temporaire / "hostile.dxf";
        // The temporary stream is closed at the end of this statement, so the drawing is fully on
        // disk before the child starts. Binary mode keeps the bytes exactly as written.
        std::ofstream(entree, std::ios::binary) << c.contenu;
        const Resultat r = convertir(entree, temporaire / "sortie.dxf", temporaire / "journal.txt");
        EXPECT_EQ(r.signal, 0) << c.nom << " : tué par un signal\n" << r.sortie;
        EXPECT_EQ(r.code, c.code) << c.nom << "\n" << r.sortie;
        // The output shown on failure is cut to 4000 bytes, lest a flood of messages bury the
        // report.
        EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.nom << "\n"
                                                               << r.sortie.substr(0, 4000);
        // Guards the grouping of identical refusals: the block missing 490,000 times would
        // otherwise give as many lines.
        EXPECT_LT(std::count(r.sortie.begin(), r.sortie.end(), '\n'), 100)
            << c.nom << " : des messages répétés au lieu d'être regroupés";
        // The message announcing the saved drawing must agree with the exit status, in both
        // directions.
        if (c.code == 0) {
            EXPECT_NE(r.sortie.find("Dessin converti enregistré"), std::string::npos) << c.nom;
        } else {
            EXPECT_EQ(r.sortie.find("Dessin converti enregistré"), std::string::npos) << c.nom;
        }
        // Each case starts without the output of the one before. Where nothing was written, remove
        // simply returns false.
        fs::remove(temporaire / "sortie.dxf");
    }
}
