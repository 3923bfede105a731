// The batch manifest: rows with any text in them written and read back the
// same, in CSV as a spreadsheet reads it and in JSON lines, and a manifest
// that is not one refused with where it goes wrong.
#include "app/Manifeste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Seven of the ten fields are fixed; a test varies just entree, message and ecart. The values are
// given by position, so their order must follow the declaration of tLigneManifeste. The count,
// deviation and duration are text, which lets "0.250" keep its last zero.
tLigneManifeste ligne(std::string entree, std::string message, std::string ecart) {
    return {std::move(entree),
            "sortie/" + std::string("plan.dxf"),
            kConverti,
            std::move(message),
            "12",
            std::move(ecart),
            "0.250",
            "0123456789abcdef",
            "fedcba9876543210",
            "00000000ffffffff"};
}

// Compares field by field, so a field added to tLigneManifeste must be added here too, or a read
// that loses it would still pass.
bool egales(const tLigneManifeste& a, const tLigneManifeste& b) {
    return a.entree == b.entree && a.sortie == b.sortie && a.statut == b.statut &&
           a.message == b.message && a.elements == b.elements && a.ecart == b.ecart &&
           a.duree == b.duree && a.empreinteEntree == b.empreinteEntree &&
           a.empreinteOptions == b.empreinteOptions && a.empreinteSortie == b.empreinteSortie;
}

} // namespace

TEST(Manifeste, LuTelQuEcrit) {
    // Each row strains the quoting differently: a comma, then quotes with both a bare LF and a
    // CRLF inside one field, then a tab, a control character and a backslash. The message starting
    // with a typed backslash and n must not come back as a line break, and the last row has its
    // three free fields empty.
    const std::vector<tLigneManifeste> lignes = {
        ligne("plans/a,b.dxf", "", "0.01"),
        ligne("plans/« guillemets \" ».dxf", "première ligne\nseconde, \"citée\"\r\nfin", ""),
        ligne("plans/tab\tet\x01contrôle\\.dxf", "\\n n'est pas un saut", "1e-07"),
        ligne("", "", ""),
    };
    for (const FormatManifeste f : {FormatManifeste::Csv, FormatManifeste::JsonLignes}) {
        const std::string texte = TexteManifeste(lignes, f);
        const auto relues = LireManifeste(texte, f, "m");
        // Stops the test here on a wrong count, because the loop below indexes relues by the size
        // of lignes.
        ASSERT_EQ(relues.size(), lignes.size()) << texte;
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            EXPECT_TRUE(egales(relues[i], lignes[i])) << i << "\n" << texte;
        }
        // Writing the rows read must give the same bytes again.
        EXPECT_EQ(TexteManifeste(relues, f), texte);
        // Empty text is a manifest without rows, even in CSV, where a wrong header line is
        // refused.
        EXPECT_TRUE(LireManifeste("", f, "m").empty());
    }
}

// The text itself, as other programs read it.
TEST(Manifeste, Formats) {
    const std::vector<tLigneManifeste> lignes = {ligne("a,b.dxf", "dit \"non\"\nfin", "")};
    // Quotes appear just around fields holding a comma, a quote or a line break, and an inner
    // quote is doubled. The LF inside the message stays bare while records end in CRLF; the empty
    // deviation leaves two commas side by side.
    EXPECT_EQ(TexteManifeste(lignes, FormatManifeste::Csv),
              "entree,sortie,statut,message,elements,ecart_max,duree_s,empreinte_entree,"
              "empreinte_options,empreinte_sortie\r\n"
              "\"a,b.dxf\",sortie/plan.dxf,converti,\"dit \"\"non\"\"\nfin\",12,,0.250,"
              "0123456789abcdef,fedcba9876543210,00000000ffffffff\r\n");
    // The count and the duration are bare numbers with their text unchanged, and the empty
    // deviation becomes null.
    EXPECT_EQ(TexteManifeste(lignes, FormatManifeste::JsonLignes),
              "{\"entree\":\"a,b.dxf\",\"sortie\":\"sortie/plan.dxf\",\"statut\":\"converti\","
              "\"message\":\"dit \\\"non\\\"\\nfin\",\"elements\":12,\"ecart_max\":null,"
              "\"duree_s\":0.250,\"empreinte_entree\":\"0123456789abcdef\","
              "\"empreinte_options\":\"fedcba9876543210\","
              "\"empreinte_sortie\":\"00000000ffffffff\"}\n");
}

TEST(Manifeste, IllisibleRefuse) {
    const std::string entete = "entree,sortie,statut,message,elements,ecart_max,duree_s,"
                               "empreinte_entree,empreinte_options,empreinte_sortie\r\n";
    const std::string json = TexteManifeste({ligne("a.dxf", "", "")}, FormatManifeste::JsonLignes);
    struct Cas {
        FormatManifeste format;
        std::string texte;
        const char* message;
    };
    const Cas cas[] = {
        {FormatManifeste::Csv, "a,b,c\r\n", "première ligne"},
        {FormatManifeste::Csv, entete + "a,b\r\n", "enregistrement 2 (2 champs au lieu de 10)"},
        {FormatManifeste::Csv, entete + "\"a,b,c,d,e,f,g,h,i,j\r\n", "guillemet non fermé"},
        {FormatManifeste::Csv, entete + "a\"b,,,,,,,,,\r\n", "ligne 2"},
        {FormatManifeste::JsonLignes, json + json.substr(0, json.size() / 2) + "\n", "ligne 2 ("},
        {FormatManifeste::JsonLignes, "{\"entree\":\"a\"}\n", "champ « sortie » absent"},
        {FormatManifeste::JsonLignes, json + "[]\n", "ligne 2"},
        {FormatManifeste::JsonLignes, json.substr(0, json.size() - 2) + "} x\n",
         "texte après l'objet"},
    };
    for (const Cas& c : cas) {
        try {
            LireManifeste(c.texte, c.format, "dossier/manifeste");
            // Reached when nothing was thrown. It records the failure and lets the loop go on to
            // the remaining cases.
            ADD_FAILURE() << "accepté : " << c.texte;
        } catch (const ErreurManifeste& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("Manifeste illisible : dossier/manifeste"), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
}
