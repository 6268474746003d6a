#!/usr/bin/env python3
"""Writes orbisk_de.ts and orbisk_fr.ts from the table below: one row per source text of the
program, with its German and French translation. A caption keeps the room of the English one: the
buttons are 75 pixels wide and the rotated label 121 pixels tall. Run it after a text changes; lrelease compiles
the .ts files at build time."""
import html
import os

# (context, English source, German, French)
ROWS = [
    ("BatchProgress", "Unzipping", "Entpacken", "Extraction"),
    ("BatchProgress", "Unzipping progress", "Fortschritt des Entpackens", "Progression de l’extraction"),
    ("BatchProgress", "Bytes extracted of the batch's total", "Entpackte Bytes von der Gesamtgröße des Stapels", "Octets extraits sur le total du lot"),
    ("BatchProgress", "&Cancel", "&Abbrechen", "&Annuler"),
    ("BatchProgress", "Reading the archives", "Die Archive werden gelesen", "Lecture des archives"),
    ("BatchProgress", "Reading archive %1 of %2: %3", "Archiv %1 von %2 wird gelesen: %3", "Lecture de l’archive %1 sur %2 : %3"),
    ("BatchProgress", "Unzipping archive %1 of %2: %3", "Archiv %1 von %2 wird entpackt: %3", "Extraction de l’archive %1 sur %2 : %3"),
    ("BatchProgress", "%1 of %2", "%1 von %2", "%1 sur %2"),
    ("BatchProgress", " · %1 elapsed", " · %1 vergangen", " · %1 écoulé"),
    ("BatchProgress", " · about %1 left", " · noch etwa %1", " · environ %1 restant"),
    ("BatchProgress", "%1 elapsed", "%1 vergangen", "%1 écoulé"),
    ("BatchProgress", "Cancelling…", "Wird abgebrochen …", "Annulation…"),
    ("BatchQuestions", "1 file", "1 Datei", "1 fichier"),
    ("BatchQuestions", "%1 files", "%1 Dateien", "%1 fichiers"),
    ("BatchQuestions", "\nand %1 more", "\nund %1 weitere", "\net %1 de plus"),
    ("BatchQuestions", "Not Enough Space", "Nicht genug Platz", "Espace insuffisant"),
    ("BatchQuestions", "The archives hold %1; the destination has %2 free.", "Die Archive enthalten %1; am Ziel sind %2 frei.", "Les archives contiennent %1 ; la destination a %2 de libre."),
    ("BatchQuestions", "Extracting stops when the disk is full; what was extracted by then stays.", "Das Entpacken hält an, wenn der Datenträger voll ist; was bis dahin entpackt wurde, bleibt erhalten.", "L’extraction s’arrête quand le disque est plein ; ce qui a été extrait jusque-là est conservé."),
    ("BatchQuestions", "Extract Anyway", "Trotzdem entpacken", "Extraire quand même"),
    ("BatchQuestions", "Cancel", "Abbrechen", "Annuler"),
    ("BatchQuestions", "1 file in the destination would be replaced.", "1 Datei am Ziel würde ersetzt.", "1 fichier de la destination serait remplacé."),
    ("BatchQuestions", "%1 in the destination would be replaced.", "%1 am Ziel würden ersetzt.", "%1 de la destination seraient remplacés."),
    ("BatchQuestions", "1 file is in more than one archive of this batch; the later archive's copy would replace the earlier one.", "1 Datei ist in mehr als einem Archiv dieses Stapels; die Kopie aus dem späteren Archiv würde die frühere ersetzen.", "1 fichier se trouve dans plus d’une archive de ce lot ; la copie de l’archive suivante remplacerait la précédente."),
    ("BatchQuestions", "%1 are in more than one archive of this batch; the later archive's copies would replace the earlier ones.", "%1 sind in mehr als einem Archiv dieses Stapels; die Kopien aus dem späteren Archiv würden die früheren ersetzen.", "%1 se trouvent dans plus d’une archive de ce lot ; les copies de l’archive suivante remplaceraient les précédentes."),
    ("BatchQuestions", "\nand %1 more (see the details)", "\nund %1 weitere (siehe Details)", "\net %1 de plus (voir les détails)"),
    ("BatchQuestions", "In the destination already:", "Schon am Ziel:", "Déjà dans la destination :"),
    ("BatchQuestions", "In more than one archive:", "In mehr als einem Archiv:", "Dans plus d’une archive :"),
    ("BatchQuestions", "Replace Files?", "Dateien ersetzen?", "Remplacer les fichiers ?"),
    ("BatchQuestions", "Replace All", "Alle ersetzen", "Tout remplacer"),
    ("BatchQuestions", "Keep Existing", "Vorhandene behalten", "Garder l’existant"),
    ("BatchReport", "%1 of %2 files were unzipped sucessfully.", "%1 von %2 Dateien wurden erfolgreich entpackt.", "%1 fichiers sur %2 ont été extraits avec succès."),
    ("BatchReport", "1 file already in the destination was kept.", "1 Datei, die schon am Ziel war, wurde behalten.", "1 fichier déjà présent dans la destination a été conservé."),
    ("BatchReport", "%1 files already in the destination were kept.", "%1 Dateien, die schon am Ziel waren, wurden behalten.", "%1 fichiers déjà présents dans la destination ont été conservés."),
    ("BatchReport", "The destination's disk is full.", "Der Datenträger des Ziels ist voll.", "Le disque de la destination est plein."),
    ("BatchReport", "The batch was cancelled.", "Der Stapel wurde abgebrochen.", "Le lot a été annulé."),
    ("BatchReport", "An unexpected fault stopped the extraction.", "Ein unerwarteter Fehler hat das Entpacken beendet.", "Une erreur inattendue a arrêté l’extraction."),
    ("BatchReport", "The most common causes:", "Die häufigsten Ursachen:", "Les causes les plus fréquentes :"),
    ("BatchReport", "1 archive: %1", "1 Archiv: %1", "1 archive : %1"),
    ("BatchReport", "%1 archives: %2", "%1 Archive: %2", "%1 archives : %2"),
    ("BatchReport", "%1 more for other causes (see the details).", "%1 weitere aus anderen Gründen (siehe Details).", "%1 de plus pour d’autres causes (voir les détails)."),
    ("BatchReport", "The following files were not unzipped.", "Die folgenden Dateien wurden nicht entpackt.", "Les fichiers suivants n’ont pas été extraits."),
    ("BatchReport", "\r\n... and %1 more (see the details)", "\r\n... und %1 weitere (siehe Details)", "\r\n... et %1 de plus (voir les détails)"),
    ("BatchReport", "Not reached: the destination's disk is full.", "Nicht erreicht: Der Datenträger des Ziels ist voll.", "Non atteinte : le disque de la destination est plein."),
    ("BatchReport", "Not reached: the batch was cancelled.", "Nicht erreicht: Der Stapel wurde abgebrochen.", "Non atteinte : le lot a été annulé."),
    ("BatchReport", "%1 of %2 entries extracted", "%1 von %2 Einträgen entpackt", "%1 entrées sur %2 extraites"),
    ("BatchReport", "Cancelled; %1.", "Abgebrochen; %1.", "Annulée ; %1."),
    ("BatchReport", "Cancelled while %1 was being written (it was not kept); %2.", "Abgebrochen, während %1 geschrieben wurde (nicht behalten); %2.", "Annulée pendant l’écriture de %1 (non conservé) ; %2."),
    ("BatchReport", "Cancelled while %1 were being written (they were not kept); %2.", "Abgebrochen, während %1 geschrieben wurden (nicht behalten); %2.", "Annulée pendant l’écriture de %1 (non conservés) ; %2."),
    ("BatchReport", " These entries failed:", " Diese Einträge sind fehlgeschlagen:", " Ces entrées ont échoué :"),
    ("BatchReport", "Stopped: the destination's disk is full (%1); these entries failed:", "Angehalten: Der Datenträger des Ziels ist voll (%1); diese Einträge sind fehlgeschlagen:", "Arrêtée : le disque de la destination est plein (%1) ; ces entrées ont échoué :"),
    ("BatchReport", "Recovered from a damaged archive (%1 extracted): %2.", "Aus einem beschädigten Archiv gerettet (%1 entpackt): %2.", "Récupérée d’une archive endommagée (%1 extraites) : %2."),
    ("BatchReport", "1 entry", "1 Eintrag", "1 entrée"),
    ("BatchReport", "%1 entries", "%1 Einträge", "%1 entrées"),
    ("BatchReport", "Nothing was extracted: %1", "Nichts wurde entpackt: %1", "Rien n’a été extrait : %1"),
    ("BatchReport", "Nothing was extracted (%1); these entries failed:", "Nichts wurde entpackt (%1); diese Einträge sind fehlgeschlagen:", "Rien n’a été extrait (%1) ; ces entrées ont échoué :"),
    ("BatchReport", "Partly extracted (%1); these entries failed:", "Teilweise entpackt (%1); diese Einträge sind fehlgeschlagen:", "Extraite en partie (%1) ; ces entrées ont échoué :"),
    ("BatchReport", "\n    and %1 more", "\n    und %1 weitere", "\n    et %1 de plus"),
    ("BatchReport", "The batch was cancelled during archive %1 of %2.\n", "Der Stapel wurde während Archiv %1 von %2 abgebrochen.\n", "Le lot a été annulé pendant l’archive %1 sur %2.\n"),
    ("BatchReport", "The destination's disk was full during archive %1 of %2", "Der Datenträger des Ziels war während Archiv %1 von %2 voll", "Le disque de la destination était plein pendant l’archive %1 sur %2"),
    ("BatchReport", "; the archives after it were not started.\n", "; die Archive danach wurden nicht begonnen.\n", " ; les archives suivantes n’ont pas été commencées.\n"),
    ("BatchReport", "The batch was cancelled between archives.\n", "Der Stapel wurde zwischen zwei Archiven abgebrochen.\n", "Le lot a été annulé entre deux archives.\n"),
    ("BatchRun", "an unknown fault occurred", "ein unbekannter Fehler ist aufgetreten", "une erreur inconnue s’est produite"),
    ("DestinationCheck", "The destination folder", "Der Zielordner", "Le dossier de destination"),
    ("DestinationCheck", "The destination folder \"%1\"", "Der Zielordner „%1“", "Le dossier de destination « %1 »"),
    ("DestinationCheck", " no longer exists.", " existiert nicht mehr.", " n’existe plus."),
    ("DestinationCheck", " is not a folder.", " ist kein Ordner.", " n’est pas un dossier."),
    ("DestinationCheck", " cannot be written to (%1).", " kann nicht beschrieben werden (%1).", " n’est pas accessible en écriture (%1)."),
    ("FittingMessageBox", "Information", "Information", "Information"),
    ("FittingMessageBox", "Warning", "Warnung", "Avertissement"),
    ("FittingMessageBox", "Error", "Fehler", "Erreur"),
    ("FittingMessageBox", "Question", "Frage", "Question"),
    ("InformationMessage", "Information", "Information", "Information"),
    ("TApplication", "An unknown fault occurred", "Ein unbekannter Fehler ist aufgetreten", "Une erreur inconnue s’est produite"),
    ("TDirectoryListBox", "Cannot open the folder \"%1\": %2", "Der Ordner „%1“ kann nicht geöffnet werden: %2", "Impossible d’ouvrir le dossier « %1 » : %2"),
    ("TfmAboutQuennetSoftware", "About Quennet Orbisk", "Über Quennet Orbisk", "À propos de Quennet Orbisk"),
    ("TfmAboutQuennetSoftware", "Quennet Orbisk", "Quennet Orbisk", "Quennet Orbisk"),
    ("TfmAboutQuennetSoftware", "Quennet Orbisk. Unzip multiple files · version 1.0. Quennet Software", "Quennet Orbisk. Mehrere ZIP-Dateien entpacken · Version 1.0. Quennet Software", "Quennet Orbisk. Extraire plusieurs fichiers zip · version 1.0. Quennet Software"),
    ("TfmAboutQuennetSoftware", "Contact address", "Kontaktadresse", "Adresse de contact"),
    ("TfmAboutQuennetSoftware", "&OK", "&OK", "&OK"),
    ("TfmAboutQuennetSoftware", "&Cancel", "&Abbrechen", "&Annuler"),
    ("TfmAddNewDirectory", "Add New Directory", "Neuen Ordner anlegen", "Nouveau dossier"),
    ("TfmAddNewDirectory", "&OK", "&OK", "&OK"),
    ("TfmAddNewDirectory", "&Cancel", "&Abbrechen", "&Annuler"),
    ("TfmAddNewDirectory", "New folder name", "Name des neuen Ordners", "Nom du nouveau dossier"),
    ("TfmAddNewDirectory", "The name of the folder to create in the destination folder", "Der Name des Ordners, der im Zielordner angelegt wird", "Le nom du dossier à créer dans le dossier de destination"),
    ("TfmOrbisk", "Orbisk", "Orbisk", "Orbisk"),
    ("TfmOrbisk", "&OK", "&OK", "&OK"),
    ("TfmOrbisk", "OK", "OK", "OK"),
    ("TfmOrbisk", "Unzips the archives of the list into the chosen folder", "Entpackt die Archive der Liste in den gewählten Ordner", "Extrait les archives de la liste dans le dossier choisi"),
    ("TfmOrbisk", "Archives to unzip", "Zu entpackende Archive", "Archives à extraire"),
    ("TfmOrbisk", "The zip archives to extract, sorted by name", "Die zu entpackenden ZIP-Archive, nach Namen sortiert", "Les archives zip à extraire, triées par nom"),
    ("TfmOrbisk", "E&xit", "&Beenden", "&Quitter"),
    ("TfmOrbisk", "Exit", "Beenden", "Quitter"),
    ("TfmOrbisk", "&Choose Files", "&Auswählen", "&Parcourir…"),
    ("TfmOrbisk", "Choose Files", "Dateien auswählen", "Choisir les fichiers"),
    ("TfmOrbisk", "Adds zip archives to the list", "Fügt der Liste ZIP-Archive hinzu", "Ajoute des archives zip à la liste"),
    ("TfmOrbisk", "Unzip To", "Ziel", "Cible"),
    ("TfmOrbisk", "The folder the archives are extracted into", "Der Ordner, in den die Archive entpackt werden", "Le dossier dans lequel les archives sont extraites"),
    ("TfmOrbisk", "&File", "&Datei", "&Fichier"),
    ("TfmOrbisk", "&Help", "&Hilfe", "&Aide"),
    ("TfmOrbisk", "&Delete Selected", "Auswahl &entfernen", "&Retirer la sélection"),
    ("TfmOrbisk", "&Create New Directory", "Neuen &Ordner anlegen", "&Créer un nouveau dossier"),
    ("TfmOrbisk", "&About", "&Über", "À &propos"),
    ("TfmOrbisk", "Cannot create the folder \"%1\": %2", "Der Ordner „%1“ kann nicht angelegt werden: %2", "Impossible de créer le dossier « %1 » : %2"),
    ("TfmOrbisk", "Zip Files", "ZIP-Dateien", "Fichiers zip"),
    ("TfmOrbisk", "Unzipping finished", "Entpacken beendet", "Extraction terminée"),
    ("TfmOrbisk", "&Show Files", "Dateien an&zeigen", "&Afficher les fichiers"),
    ("TfmOrbisk", "These are not existing .zip files and were left out:\n", "Diese Namen sind keine vorhandenen .zip-Dateien und wurden ausgelassen:\n", "Ces noms ne sont pas des fichiers .zip existants et ont été ignorés :\n"),
]

LANGUAGES = {"de": ("de_DE", 2), "fr": ("fr_FR", 3)}


def escape(text):
    return html.escape(text, quote=True).replace("'", "&apos;").replace("\r", '<byte value="xd"/>')


def write(language, column):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             f'<TS version="2.1" language="{LANGUAGES[language][0]}" sourcelanguage="en">']
    contexts = []
    for row in ROWS:
        if row[0] not in contexts:
            contexts.append(row[0])
    for context in contexts:
        lines += ["<context>", f"    <name>{context}</name>"]
        for row in (r for r in ROWS if r[0] == context):
            lines += ["    <message>", f"        <source>{escape(row[1])}</source>",
                      f"        <translation>{escape(row[column])}</translation>", "    </message>"]
        lines.append("</context>")
    lines.append("</TS>")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), f"orbisk_{language}.ts")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


for language, (_, column) in LANGUAGES.items():
    write(language, column)
