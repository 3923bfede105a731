/*
 * Drives the main window: it keeps the state of its controls, pushes each change to the view, and
 * turns clicks into CAD commands. The commands build on one another: Connexion starts the CAD
 * application, opens the document and shows Panel1; Conversion turns splines into arcs and shows
 * Panel3; Direction enables BitBtn5; Soudure fills the list that EnregistrerListeDebit writes out.
 * They run through Commande, which lets one run at a time and closes the window afterwards if a
 * close was asked for meanwhile. The conversion logic reaches the controls only through
 * Passerelle. Settings are read in FormCreate and written back in FormClose.
 */
#include "app/ConversionBiArc.h"

#include "app/Parametres.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "pipeline/Commandes.h"
#include "pipeline/fctChaine.h"
#include "pipeline/fctWeldment.h"

#include <algorithm>
#include <clocale>
#include <exception>
#include <filesystem>
#include <utility>

namespace kestrel {

using namespace cad;

namespace {

constexpr const char* kTexteAccueil = "Sélectionnez le document, et cliquez sur [Connexion]...";
constexpr const char* kTexteDocumentOuvert =
    "Sélectionnez une entité de l'esquisse à traiter, et exécutez la macro.";
constexpr const char* kTexteSansDocument =
    "Impossible de se connecter au modèle en cours (ActiveDoc).";
constexpr const char* kTexteSansEsquisse = "Sélectionner une esquisse ou une entité d'esquisse.";
constexpr const char* kTexteLancementImpossible = "Lancement de SolidWorks impossible.";
constexpr const char* kTexteTypeInconnu = "Type de fichier inconnu...";
constexpr const char* kSuffixeVersionFuture = " (Version future ?)";
// Ends without a bar because BitBtn2MouseUp may append kFiltreDxf, which brings its own leading
// one.
constexpr const char* kFiltreDocuments =
    "Fichier de pièce (*.SLDPRT)|*.SLDPRT|, d'assemblage (*.SLDASM)|*.SLDASM|, de mise en plan "
    "(*.SLDDRW)|*.SLDDRW";
constexpr const char* kFiltreProfils =
    "Fichiers de profils (*.SLDLFP)|*.SLDLFP|, Tous les fichiers (*.*)|*.*|";
// With the stand-in engine the documents are DXF drawings.
constexpr const char* kFiltreDxf = "|Dessin DXF (*.dxf)|*.dxf";
constexpr int kEchap = 27;

// Fills only the fields common to all controls; whatever is not passed keeps the default of
// EtatControle, so a control starts visible and enabled. The parent is given by name and must
// match the name of a panel exactly, or Utilisable will refuse the control.
EtatControle controle(std::string nom, GenreControle genre, std::string parent, int gauche,
                      int haut, int largeur, int hauteur, int ordreTab, std::string texte = "",
                      std::string bulle = "") {
    EtatControle c;
    c.nom = std::move(nom);
    c.genre = genre;
    c.parent = std::move(parent);
    c.gauche = gauche;
    c.haut = haut;
    c.largeur = largeur;
    c.hauteur = hauteur;
    c.ordreTab = ordreTab;
    c.texte = std::move(texte);
    c.bulle = std::move(bulle);
    return c;
}

// Upper-cased last extension of the file-name part, dot included; empty when
// there is none.
std::string ExtensionMajuscule(const std::string& chemin) {
    const auto debutNom = chemin.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, not to the file. In "C:\v1.2\piece" the
    // dot is at 5 and the last separator at 7, so the result is empty.
    const auto point = chemin.rfind('.');
    if (point == std::string::npos || (debutNom != std::string::npos && point < debutNom)) {
        return "";
    }
    std::string ext = chemin.substr(point);
    // Only the ASCII letters are raised, by hand, so the result does not depend on the locale and
    // accented bytes stay as they are. ".sldprt" becomes ".SLDPRT", the form Connexion compares
    // with.
    for (char& c : ext) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return ext;
}

} // namespace

// The conversion logic's view of this window.
class TForm2::Passerelle : public IFenetre {
  public:
    // Keeps a reference to the window that owns it, so it must not be used once the window is
    // gone; the destructor of TForm2 uninstalls it first.
    explicit Passerelle(TForm2& f) : f_(f) {}
    void Memo1Effacer() override {
        f_.Memo1.lignes.clear();
        f_.Afficher(f_.Memo1);
    }
    void Memo1Ajouter(const std::string& ligne) override {
        // The state is changed before the view is told, since the view draws from the control it
        // is handed. The other writers below follow the same order.
        f_.Memo1.lignes.push_back(ligne);
        f_.Afficher(f_.Memo1);
    }
    void Memo2Effacer() override {
        f_.Memo2.lignes.clear();
        f_.Afficher(f_.Memo2);
    }
    void Memo2Ajouter(const std::string& ligne) override {
        f_.Memo2.lignes.push_back(ligne);
        f_.Afficher(f_.Memo2);
    }
    void Label4(const std::string& texte) override {
        f_.Label4.texte = texte;
        f_.Afficher(f_.Label4);
    }
    void ProgressBar1(int position) override {
        f_.ProgressBar1.position = position;
        f_.Afficher(f_.ProgressBar1);
    }
    // Read from the control state at each call, not copied at the start of a run.
    int TrackBar1Position() override { return f_.TrackBar1.position; }
    std::string Edit4Texte() override { return f_.Edit4.texte; }
    // Lets the view handle pending input in the middle of a run. This is how Escape or a close
    // request can set bAbandon while the conversion is still working.
    void TraiterMessages() override { f_.vue_.TraiterMessages(); }
    Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                        const std::vector<Bouton>& boutons, Bouton parDefaut) override {
        const Bouton reponse = f_.vue_.BoiteMessage(texte, type, boutons, parDefaut);
        // The abort question after a close request: going on keeps the
        // window open.
        if (f_.fermetureDemandee_ && texte == kTexteConfirmationAbandon &&
            reponse != Bouton::Abandonner) {
            // Without this, Commande would still find the request at the end of the run and close
            // the window on a user who chose to go on. The question is recognised by its text, so
            // the caller must pass kTexteConfirmationAbandon itself.
            f_.fermetureDemandee_ = false;
        }
        return reponse;
    }

  private:
    TForm2& f_;
};

// The bridge is created before the controls are filled in, which works because its constructor
// only stores the reference. It is installed for the conversion logic at the very end, when the
// controls are ready.
TForm2::TForm2(IVue& vue) : vue_(vue), passerelle_(std::make_unique<Passerelle>(*this)) {
    using G = GenreControle;
    Panel2 = controle("Panel2", G::Panneau, "", 8, 8, 480, 73, 1);
    Panel1 = controle("Panel1", G::Panneau, "", 8, 87, 480, 66, 0);
    Panel1.curseur = Curseur::Fleche;
    // Hidden until Connexion has opened a document. Utilisable also checks the parent, so this
    // blocks the commands of the buttons inside as well.
    Panel1.visible = false;
    Panel3 = controle("Panel3", G::Panneau, "", 8, 159, 480, 73, 3);
    // Shown by Conversion once a run has gone through.
    Panel3.visible = false;
    Label4 = controle("Label4", G::Libelle, "", 8, 239, 307, 13, -1, kTexteAccueil);
    Label4.gras = true;
    Label4.tailleAuTexte = true;
    Label4.couleurTexte = Couleur::Rgb(128, 0, 0);
    Bevel4 = controle("Bevel4", G::Cadre, "", 8, 258, 237, 24, -1);
    Bevel1 = controle("Bevel1", G::Cadre, "", 252, 258, 237, 24, -1);
    Label5 = controle("Label5", G::Libelle, "", 20, 262, 202, 13, -1,
                      "Entités d'esquisse (Splines => arcs)");
    Label5.gras = true;
    Label6 = controle("Label6", G::Libelle, "", 320, 262, 95, 13, -1, "Eléments soudés");
    Label6.gras = true;
    Memo1 = controle("Memo1", G::Memo, "", 8, 280, 236, 202, 2);
    Memo1.lignes = {""};
    Memo2 = controle("Memo2", G::Memo, "", 252, 280, 236, 202, 4);
    Memo2.lignes = {""};

    Edit1 = controle("Edit1", G::Edition, "Panel2", 8, 10, 428, 21, 2, "",
                     "Nom du fichier de pièce à ouvrir");
    BitBtn2 = controle("BitBtn2", G::Bouton, "Panel2", 436, 8, 34, 25, 0, "...",
                       "Sélection du fichier de pièce");
    BitBtn3 = controle("BitBtn3", G::Bouton, "Panel2", 8, 37, 120, 25, 1, "Connexion",
                       "Connexion à SolidWorks...");
    Label3 =
        controle("Label3", G::Libelle, "Panel2", 229, 46, 112, 13, -1, "Version de SolidWorks :");
    ComboBox1 = controle("ComboBox1", G::ListeDeroulante, "Panel2", 345, 42, 125, 21, 3, "",
                         "Version de SolidWorks");
    // The position in this list matters beyond display: Connexion derives the program identifier
    // from it. Adding a year at the end is harmless, but inserting or removing one at the front
    // shifts the versions.
    for (int annee = 2017; annee <= 2023; ++annee) {
        ComboBox1.lignes.push_back("SOLIDWORKS " + std::to_string(annee));
    }
    ComboBox1.selection = 4;

    Label2 = controle("Label2", G::Libelle, "Panel1", 8, 8, 180, 13, -1,
                      "Nombre d'arcs par segment de spline:");
    TrackBar1 = controle("TrackBar1", G::Reglette, "Panel1", 202, 2, 250, 26, 2, "",
                         "Nombre d'arcs pour l'approximation de chaque segment de spline");
    // These bounds also limit the value read from the settings file and the one reported by the
    // view, both of which are clamped to them.
    TrackBar1.minimum = 2;
    TrackBar1.maximum = 16;
    TrackBar1.pas = 2;
    TrackBar1.position = 2;
    Edit2 = controle("Edit2", G::Edition, "Panel1", 448, 4, 20, 21, 3, "2");
    Edit2.lectureSeule = true;
    BitBtn1 = controle("BitBtn1", G::Bouton, "Panel1", 8, 32, 120, 25, 0, "Spline to Arcs",
                       "Fonction de conversion de splines en arcs");
    ProgressBar1 = controle("ProgressBar1", G::BarreProgression, "Panel1", 143, 36, 325, 17, 1);
    ProgressBar1.minimum = 0;
    ProgressBar1.maximum = 100;
    ProgressBar1.couleurBarre = Couleur::Rgb(166, 202, 240);

    Edit3 = controle("Edit3", G::Edition, "Panel3", 8, 10, 428, 21, 2, "",
                     "Fichier de profil de construction soudée");
    BitBtn4 = controle("BitBtn4", G::Bouton, "Panel3", 436, 8, 34, 25, 0, "...",
                       "Sélection du fichier de profil");
    BitBtn5 = controle("BitBtn5", G::Bouton, "Panel3", 8, 37, 120, 25, 1, "Construction soudéee");
    // Stays disabled until Direction has run.
    BitBtn5.actif = false;
    Label1 =
        controle("Label1", G::Libelle, "Panel3", 236, 44, 101, 13, -1, "Direction d'esquisse :");
    Edit4 = controle("Edit4", G::Edition, "Panel3", 343, 39, 125, 21, 3, "",
                     "Sélection d'un segment d'esquisse comme direction du principale profil");
    Edit4.fond = Couleur::DuSysteme(Couleur::Systeme::Fenetre);

    InstallerFenetre(passerelle_.get());
}

TForm2::~TForm2() {
    // Uninstalled before the members are destroyed, so the conversion logic is not left with a
    // pointer to a dead bridge.
    InstallerFenetre(nullptr);
    // Only a window that registered the engine in ChargeParametres withdraws it.
    if (moteurAutonome_) {
        engine::RetirerServeurs();
    }
}

std::vector<EtatControle*> TForm2::Controles() {
    // The panels come before the controls they contain. The pointers lead to members of this
    // window and are valid as long as it lives. A new control has to be added here too, or
    // Controle will not find it.
    return {&Panel2,    &Panel1,  &Panel3,    &Label4, &Bevel4,  &Bevel1,       &Label5,
            &Label6,    &Memo1,   &Memo2,     &Edit1,  &BitBtn2, &BitBtn3,      &Label3,
            &ComboBox1, &Label2,  &TrackBar1, &Edit2,  &BitBtn1, &ProgressBar1, &Edit3,
            &BitBtn4,   &BitBtn5, &Label1,    &Edit4};
}

EtatControle* TForm2::Controle(const std::string& nom) {
    for (auto* c : Controles()) {
        if (c->nom == nom) {
            return c;
        }
    }
    return nullptr;
}

void TForm2::Afficher(EtatControle& c) {
    vue_.Rafraichir(c);
}

// A control is usable when it and its parent panel are both visible and enabled. BitBtn1, for
// example, is itself visible and enabled at start-up, but Panel1 is hidden, so the answer is
// false.
bool TForm2::Utilisable(const EtatControle& c) const {
    if (!c.visible || !c.actif) {
        return false;
    }
    if (c.parent.empty()) {
        return true;
    }
    for (const EtatControle* p : {&Panel1, &Panel2, &Panel3}) {
        if (p->nom == c.parent) {
            return Utilisable(*p);
        }
    }
    // A parent name that matches none of the three panels makes the control unusable.
    return false;
}

// The window's handlers run here: an error that escapes them gets the default
// report (a box with its text) and the program goes on.
template <class F> void TForm2::Executer(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        vue_.BoiteMessage(e.what(), TypeMessage::Erreur, {Bouton::OK}, Bouton::OK);
    }
}

template <class F> void TForm2::Commande(const EtatControle& c, F&& f) {
    // One command at a time: a run that hands control to the message loop
    // must not be overtaken by another command on the same registries.
    if (enCours_ || !Utilisable(c)) {
        return;
    }
    enCours_ = true;
    {
        // Clears the flag on leaving the block however that happens, even through an exception
        // Executer does not catch. Otherwise a single failure would leave each later command
        // refused.
        struct Fin {
            bool& enCours;
            ~Fin() { enCours = false; }
        } fin{enCours_};
        Executer(std::forward<F>(f));
    }
    // A close asked for during the run: the window closes now that the run
    // has stopped, unless the user answered the abort question by going on.
    if (std::exchange(fermetureDemandee_, false)) {
        // enCours_ is already false here, so FormCloseQuery agrees to the close this time instead
        // of postponing it again.
        vue_.FermerFenetre();
    }
}

void TForm2::FormCreate() {
    // Must come before ChargeParametres, which builds the path of the settings file from it.
    repExe = vue_.RepertoireExecutable();
    // The defaults are set before the settings are read, so the window is still usable when
    // reading fails and Executer merely reports the error.
    ComboBox1.selection = 4;
    Afficher(ComboBox1);
    Edit1.texte.clear();
    Afficher(Edit1);
    TrackBar1.position = 2;
    Afficher(TrackBar1);
    Edit2.texte = std::to_string(TrackBar1.position);
    Afficher(Edit2);
    Executer([&] { ChargeParametres(); });
    // Covers both a failed read and a settings file with no profile.
    if (Edit3.texte.empty()) {
        Edit3.texte = kDossierProfilsDefaut;
        Afficher(Edit3);
    }
}

void TForm2::FormClose() {
    // A settings file that cannot be written is reported; the window still closes.
    Executer([&] { SauveParametres(); });
}

bool TForm2::FormCloseQuery() {
    if (!enCours_) {
        return true;
    }
    // During a run the close is refused for now: the run is asked to stop, and the request is
    // remembered so that Commande can close the window once the run has ended.
    bAbandon = true;
    fermetureDemandee_ = true;
    return false;
}

void TForm2::FormKeyPress(int caractere) {
    // Escape raises the abort flag, and any other key lowers it.
    bAbandon = caractere == kEchap;
}

void TForm2::TrackBar1Change() {
    TrackBar1.position = std::clamp(TrackBar1.position, TrackBar1.minimum, TrackBar1.maximum);
    Edit2.texte = std::to_string(TrackBar1.position);
    Afficher(Edit2);
}

void TForm2::Edit4Exit() {
    // Takes away the highlight that Direction put on the field.
    Edit4.fond = Couleur::DuSysteme(Couleur::Systeme::Fenetre);
    Afficher(Edit4);
}

void TForm2::BitBtn1MouseUp() {
    Commande(BitBtn1, [&] { Conversion(); });
}
void TForm2::BitBtn2MouseUp() {
    Commande(BitBtn2, [&] {
        std::string filtre = kFiltreDocuments;
        if (moteurAutonome_) {
            filtre += kFiltreDxf;
        }
        ChoixFichier(Edit1, filtre);
    });
}
void TForm2::BitBtn3MouseUp() {
    Commande(BitBtn3, [&] { Connexion(); });
}
void TForm2::BitBtn4MouseUp() {
    Commande(BitBtn4, [&] { ChoixFichier(Edit3, kFiltreProfils); });
}
void TForm2::BitBtn5MouseUp() {
    Commande(BitBtn5, [&] { Soudure(); });
}
void TForm2::Edit4MouseUp() {
    Commande(Edit4, [&] { Direction(); });
}

// Shared by the document and profile buttons. The dialog starts from the current text of the
// field, and cancelling it leaves the field as it was.
void TForm2::ChoixFichier(EtatControle& edition, const std::string& filtre) {
    OpenDialog1.nomFichier = edition.texte;
    OpenDialog1.filtre = filtre;
    if (auto choisi = vue_.DialogueOuverture(OpenDialog1)) {
        OpenDialog1.nomFichier = *choisi;
        edition.texte = *choisi;
        Afficher(edition);
    }
}

void TForm2::ChangerCurseur(Curseur c) {
    // Remembered so that Connexion can tell on leaving whether the arrow is already back.
    curseur_ = c;
    vue_.CurseurFenetre(c);
}

void TForm2::Connexion() {
    // Makes the C library read and write numbers with a decimal point, whatever the regional
    // settings.
    std::setlocale(LC_NUMERIC, "C");
    ChangerCurseur(Curseur::Sablier);
    // The hour-glass never outlives the command, whatever ends it.
    struct Fleche {
        TForm2& f;
        ~Fleche() {
            // On the normal path the arrow is already back once the application has started; this
            // test avoids setting it twice.
            if (f.curseur_ != Curseur::Fleche) {
                f.ChangerCurseur(Curseur::Fleche);
            }
        }
    } fleche{*this};
    try {
        Label4.texte = "Chargement de SolidWorks...";
        Label4.visible = true;
        Afficher(Label4);
        // The list starts at 2017, which corresponds to 25. The default position 4, SOLIDWORKS
        // 2021, therefore gives "SldWorks.application.29".
        const std::string progId =
            "SldWorks.application." + std::to_string(ComboBox1.selection + 25);
        swApp = Caster<ISldWorks>(CreerObjet(progId));
        if (!swApp) {
            vue_.BoiteMessage(kTexteLancementImpossible, TypeMessage::Avertissement, {Bouton::Oui},
                              Bouton::Oui);
            vue_.TerminerProgramme(0);
            return;
        }
        swApp->SetFrameHeight(1000);
        swApp->SetFrameLeft(600);
        swApp->SetFrameState(0);
        swApp->SetFrameTop(150);
        swApp->SetFrameWidth(1600);
        ChangerCurseur(Curseur::Fleche);

        const std::string ext = ExtensionMajuscule(Edit1.texte);
        // Zero stands for an extension that was not recognised.
        std::int32_t type = 0;
        if (ext == ".SLDASM") {
            type = code::kDocAssemblage;
        } else if (ext == ".SLDPRT") {
            type = code::kDocPiece;
        } else if (ext == ".SLDDRW") {
            type = code::kDocMiseEnPlan;
        } else if (moteurAutonome_ && ext == ".DXF") {
            type = code::kDocPiece; // the stand-in engine opens drawings as parts
        }
        if (type == 0) {
            vue_.BoiteMessage(kTexteTypeInconnu, TypeMessage::Sans, {Bouton::OK}, Bouton::OK);
        }
        swApp->SetVisible(true);
        Label4.texte = "Ouverture du document...";
        Afficher(Label4);
        std::int32_t erreurs = 0, avertissements = 0;
        swApp->OpenDoc6(Edit1.texte, type, code::kOuvertureSilencieuse, "", erreurs,
                        avertissements);
        vue_.Attendre(1000);
        Label4.texte = kTexteDocumentOuvert;
        Afficher(Label4);
        // Reached only if no call above threw. After a failed connection Panel2 stays enabled and
        // the user can try again; after a successful one, disabling it blocks a second connection.
        Panel1.visible = true;
        Afficher(Panel1);
        Panel2.actif = false;
        Afficher(Panel2);
    } catch (const ErreurAutomation& e) {
        // A failed CAD call is itself a component-object error: it is tested first.
        vue_.BoiteMessage(std::string(e.what()) + kSuffixeVersionFuture, TypeMessage::Avertissement,
                          {Bouton::OK}, Bouton::OK);
    } catch (const ErreurCom& e) {
        vue_.BoiteMessage(e.what(), TypeMessage::Avertissement, {Bouton::OK}, Bouton::OK);
    }
}

bool TForm2::DocumentActif() {
    // The active document is fetched afresh for each command that calls this, since the user may
    // have switched documents in between. On failure swDoc is left null, which Direction tests
    // for.
    swDoc = swApp ? Caster<IModelDoc2>(swApp->ActiveDoc()) : nullptr;
    if (!swDoc) {
        vue_.BoiteMessage(kTexteSansDocument, TypeMessage::Avertissement, {Bouton::OK}, Bouton::OK);
        return false;
    }
    return true;
}

void TForm2::Conversion() {
    // Only failed CAD calls are handled here, as a warning; other exceptions go up to Executer and
    // appear as errors.
    try {
        if (!DocumentActif()) {
            return;
        }
        if (moteurAutonome_) {
            // Has to come before the conversion, which finds its sketch from the current
            // selection.
            ReselectionnerEsquisse();
        }
        const tBilanPassage bilan = ConversionEsquisse(swApp, swDoc, {NbBiArcs(), modeConversion_});
        switch (bilan.issue) {
        case IssueConversion::SansEsquisse:
            vue_.BoiteMessage(kTexteSansEsquisse, TypeMessage::Avertissement, {Bouton::Oui},
                              Bouton::Oui);
            return;
        case IssueConversion::Abandonnee:
            return;
        case IssueConversion::Convertie:
            // The weldment panel appears only after a run that went through; the other two
            // outcomes leave it as it was.
            Panel3.visible = true;
            Afficher(Panel3);
            SignalerNonConverties(bilan);
            return;
        }
    } catch (const ErreurAutomation& e) {
        vue_.BoiteMessage(e.what(), TypeMessage::Avertissement, {Bouton::OK}, Bouton::OK);
    }
}

// Past this many, the message box counts the splines it does not name.
constexpr std::size_t kNonConvertiesNommees = 10;

// A spline the fit could not convert leaves nothing in the created sketch:
// the user is told which, and why, rather than finding out at the machine.
void TForm2::SignalerNonConverties(const tBilanPassage& bilan) {
    std::vector<std::string> noms;
    for (const tResultatEntite& e : bilan.entites) {
        if (!e.echec.empty()) {
            // The lines are added to the state first and the view is refreshed once after the
            // loop. The reason for each failure goes here, while the message box gives only names.
            Memo1.lignes.push_back("   La spline " + e.nom + " n'a pas été convertie : " + e.echec);
            noms.push_back(e.nom);
        }
    }
    if (noms.empty()) {
        return;
    }
    Afficher(Memo1);
    std::string liste;
    // With 12 failures the first ten names are listed, followed by " et 2 autre(s)"; with exactly
    // ten, nothing is added.
    for (std::size_t i = 0; i < noms.size() && i < kNonConvertiesNommees; ++i) {
        liste += (i ? ", " : "") + noms[i];
    }
    if (noms.size() > kNonConvertiesNommees) {
        liste += " et " + std::to_string(noms.size() - kNonConvertiesNommees) + " autre(s)";
    }
    vue_.BoiteMessage(std::to_string(noms.size()) + " spline(s) non convertie(s) : " + liste +
                          ". Elles restent telles quelles dans l'esquisse d'origine ; la raison "
                          "est dans la liste des entités.",
                      TypeMessage::Avertissement, {Bouton::OK}, Bouton::OK);
}

// The stand-in engine has no screen to select on: the connection selected the
// drawing's first sketch and each run clears the selection, so a run that
// finds nothing selected takes the previous run's sketch again.
void TForm2::ReselectionnerEsquisse() {
    // Does nothing before a first run has set swSketchSel, or when something is already selected,
    // so a choice that exists is never replaced.
    if (!swSketchSel || swDoc->SelectionManager()->GetSelectedObjectCount2(-1) > 0) {
        return;
    }
    // The sketch is selected again by its name as a feature, so it must still carry that name in
    // the active document.
    if (const auto esquisse = Caster<IFeature>(swSketchSel)) {
        swDoc->Extension()->SelectByID2(esquisse->Name(), "SKETCH", 0, 0, 0, false, 0, nullptr, 0);
    }
}

namespace {

// A path without the extension of its file name.
std::string sansExtension(std::string nom) {
    // As in ExtensionMajuscule, a dot in a folder name does not count: "plans.v2/support" comes
    // back unchanged, while "plans/support.dxf" gives "plans/support".
    const auto point = nom.rfind('.');
    const auto separateur = nom.find_last_of("\\/");
    if (point != std::string::npos && (separateur == std::string::npos || point > separateur)) {
        nom.resize(point);
    }
    return nom;
}

} // namespace

void TForm2::EnregistrerDessinConverti() {
    if (!moteurAutonome_) {
        return;
    }
    // No control of the window stands for this command, so Panel1 serves as the gate: it can be
    // used once a document has been opened and no other command is running.
    Commande(Panel1, [&] {
        if (!DocumentActif()) {
            return;
        }
        EtatDialogue dialogue;
        dialogue.filtre = kFiltreDxf + 1; // without the separating bar
        // Beside the drawing, named after it: "support.dxf" gives "support-arcs.dxf".
        dialogue.nomFichier = sansExtension(Edit1.texte) + "-arcs.dxf";
        // An empty answer means the dialog was cancelled, and nothing is written.
        if (const auto chemin = vue_.DialogueEnregistrement(dialogue)) {
            drawing::EnregistrerDessin(swDoc, *chemin);
        }
    });
}

void TForm2::Direction() {
    // The highlight marks the field as waiting for a direction and stays until Edit4Exit, even
    // when the command stops early.
    Edit4.fond = Couleur::DuSysteme(Couleur::Systeme::DegradeTitreActif);
    Afficher(Edit4);
    // The document of the last conversion, as long as the CAD system still
    // has an active document.
    if (!swDoc || !swApp || !swApp->ActiveDoc()) {
        vue_.BoiteMessage(kTexteSansDocument, TypeMessage::Avertissement, {Bouton::OK}, Bouton::OK);
        return;
    }
    const auto selection = swDoc->SelectionManager();
    // Type and object are both read for the first selected item, counted from 1. The type is
    // checked before the cast, and a selection that is not a sketch segment leaves the text of the
    // field alone.
    const std::int32_t type = selection->GetSelectedObjectType3(1, 0);
    const Objet objet = selection->GetSelectedObject6(1, 0);
    if (type == code::kSelSegmentExterne || type == code::kSelSegment) {
        const auto segment = Caster<ISketchSegment>(objet);
        if (segment) {
            const std::string nom = segment->GetName();
            const auto esquisse = Caster<IFeature>(segment->GetSketch());
            if (esquisse) {
                // Segment and sketch are joined by "@": "Line1" in "Sketch1" gives
                // "Line1@Sketch1". The conversion logic reads this text back through Edit4Texte.
                Edit4.texte = nom + "@" + esquisse->Name();
                Afficher(Edit4);
            }
        }
    }
    // From here on Utilisable lets the weldment command through.
    BitBtn5.actif = true;
    Afficher(BitBtn5);
}

void TForm2::Soudure() {
    if (!DocumentActif()) {
        return;
    }
    // Emptied before the run, so that if it throws, the list of an earlier weldment cannot be
    // saved as if it belonged to this one.
    debit_.clear();
    const tBilanSoudure bilan = CommandeSoudure(swDoc, Edit3.texte);
    debit_ = MembresDebit(bilan, Edit3.texte, {});
}

void TForm2::EnregistrerListeDebit() {
    Commande(Panel1, [&] {
        // Empty before a first weldment, and also after one that failed or produced no members.
        if (debit_.empty()) {
            vue_.BoiteMessage(kTexteSansListeDebit, TypeMessage::Information, {Bouton::OK},
                              Bouton::OK);
            return;
        }
        EtatDialogue dialogue;
        dialogue.filtre = "Liste de débit CSV (*.csv)|*.csv";
        // Beside the drawing, named after it: "support.dxf" gives "support-debit.csv".
        dialogue.nomFichier = sansExtension(Edit1.texte) + "-debit.csv";
        if (const auto chemin = vue_.DialogueEnregistrement(dialogue)) {
            // The decimal separator comes from the view rather than from the C locale, which
            // Connexion sets to a point.
            EcrireListeDebit(*chemin, debit_, vue_.SeparateurDecimal());
        }
    });
}

std::string TForm2::CheminParametres() const {
    // The cast is needed because on Windows the separator is a wide character; it is a plain
    // backslash there, so nothing is lost.
    return repExe + static_cast<char>(std::filesystem::path::preferred_separator) + kNomParametres;
}

void TForm2::ChargeParametres() {
    // If this throws, nothing below has been touched and the defaults from FormCreate stay in
    // place.
    const Parametres p = LireParametres(CheminParametres());
    if (p.moteurAutonome && !moteurAutonome_) {
        // The stand-in engine has no screen to select on: a drawing opens
        // with its first sketch selected, ready for "Spline to Arcs".
        engine::EnregistrerServeurs(drawing::NouvelleApplication({true}));
        // Guards against registering the engine twice and tells the destructor to withdraw it. It
        // also turns on the DXF file filter and the renewed selection before a run.
        moteurAutonome_ = true;
    }
    // A stored position outside the list, such as 7 when it holds seven entries, becomes -1,
    // meaning no selection.
    ComboBox1.selection = p.versionSldWks >= 0 && p.versionSldWks < int(ComboBox1.lignes.size())
                              ? p.versionSldWks
                              : -1;
    Afficher(ComboBox1);
    Edit1.texte = p.docPart;
    Afficher(Edit1);
    OpenDialog1.nomFichier = Edit1.texte;
    Edit3.texte = p.profilFileName;
    Afficher(Edit3);
    // A count outside the track bar's range is brought to the nearest bound: 40 becomes 16. Edit2
    // is then filled from the clamped position, so both show the same number.
    TrackBar1.position = std::clamp(p.nbArcsBySpline, TrackBar1.minimum, TrackBar1.maximum);
    Afficher(TrackBar1);
    Edit2.texte = std::to_string(TrackBar1.position);
    Afficher(Edit2);
    // Beyond the four choices: conversion within a tolerance, when the file
    // asks for it; otherwise the track bar's fixed count, as always.
    modeConversion_ = p.tolerance > 0 ? tModeConversion{p.tolerance, p.longueurMin, p.rayonMin,
                                                        p.angleMax, p.rayonMax}
                                      : tModeConversion{};
}

void TForm2::SauveParametres() {
    // Starts from the defaults of Parametres and sets only the four values the user can change in
    // the window.
    Parametres p;
    p.versionSldWks = ComboBox1.selection;
    p.docPart = Edit1.texte;
    p.nbArcsBySpline = TrackBar1.position;
    p.profilFileName = Edit3.texte;
    EcrireParametres(CheminParametres(), p);
}

} // namespace kestrel
