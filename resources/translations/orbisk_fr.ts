<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>BatchProgress</name>
    <message>
        <source>Unzipping</source>
        <translation>Extraction</translation>
    </message>
    <message>
        <source>Unzipping progress</source>
        <translation>Progression de l’extraction</translation>
    </message>
    <message>
        <source>Bytes extracted of the batch&#x27;s total</source>
        <translation>Octets extraits sur le total du lot</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Reading the archives</source>
        <translation>Lecture des archives</translation>
    </message>
    <message>
        <source>Reading archive %1 of %2: %3</source>
        <translation>Lecture de l’archive %1 sur %2 : %3</translation>
    </message>
    <message>
        <source>Unzipping archive %1 of %2: %3</source>
        <translation>Extraction de l’archive %1 sur %2 : %3</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source> · %1 elapsed</source>
        <translation> · %1 écoulé</translation>
    </message>
    <message>
        <source> · about %1 left</source>
        <translation> · environ %1 restant</translation>
    </message>
    <message>
        <source>%1 elapsed</source>
        <translation>%1 écoulé</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Annulation…</translation>
    </message>
</context>
<context>
    <name>BatchQuestions</name>
    <message>
        <source>1 file</source>
        <translation>1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>
and %1 more</source>
        <translation>
et %1 de plus</translation>
    </message>
    <message>
        <source>Not Enough Space</source>
        <translation>Espace insuffisant</translation>
    </message>
    <message>
        <source>The archives hold %1; the destination has %2 free.</source>
        <translation>Les archives contiennent %1 ; la destination a %2 de libre.</translation>
    </message>
    <message>
        <source>Extracting stops when the disk is full; what was extracted by then stays.</source>
        <translation>L’extraction s’arrête quand le disque est plein ; ce qui a été extrait jusque-là est conservé.</translation>
    </message>
    <message>
        <source>Extract Anyway</source>
        <translation>Extraire quand même</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>1 file in the destination would be replaced.</source>
        <translation>1 fichier de la destination serait remplacé.</translation>
    </message>
    <message>
        <source>%1 in the destination would be replaced.</source>
        <translation>%1 de la destination seraient remplacés.</translation>
    </message>
    <message>
        <source>1 file is in more than one archive of this batch; the later archive&#x27;s copy would replace the earlier one.</source>
        <translation>1 fichier se trouve dans plus d’une archive de ce lot ; la copie de l’archive suivante remplacerait la précédente.</translation>
    </message>
    <message>
        <source>%1 are in more than one archive of this batch; the later archive&#x27;s copies would replace the earlier ones.</source>
        <translation>%1 se trouvent dans plus d’une archive de ce lot ; les copies de l’archive suivante remplaceraient les précédentes.</translation>
    </message>
    <message>
        <source>
and %1 more (see the details)</source>
        <translation>
et %1 de plus (voir les détails)</translation>
    </message>
    <message>
        <source>In the destination already:</source>
        <translation>Déjà dans la destination :</translation>
    </message>
    <message>
        <source>In more than one archive:</source>
        <translation>Dans plus d’une archive :</translation>
    </message>
    <message>
        <source>Replace Files?</source>
        <translation>Remplacer les fichiers ?</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>Tout remplacer</translation>
    </message>
    <message>
        <source>Keep Existing</source>
        <translation>Garder l’existant</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message>
        <source>%1 of %2 files were unzipped sucessfully.</source>
        <translation>%1 fichiers sur %2 ont été extraits avec succès.</translation>
    </message>
    <message>
        <source>1 file already in the destination was kept.</source>
        <translation>1 fichier déjà présent dans la destination a été conservé.</translation>
    </message>
    <message>
        <source>%1 files already in the destination were kept.</source>
        <translation>%1 fichiers déjà présents dans la destination ont été conservés.</translation>
    </message>
    <message>
        <source>The destination&#x27;s disk is full.</source>
        <translation>Le disque de la destination est plein.</translation>
    </message>
    <message>
        <source>The batch was cancelled.</source>
        <translation>Le lot a été annulé.</translation>
    </message>
    <message>
        <source>An unexpected fault stopped the extraction.</source>
        <translation>Une erreur inattendue a arrêté l’extraction.</translation>
    </message>
    <message>
        <source>The most common causes:</source>
        <translation>Les causes les plus fréquentes :</translation>
    </message>
    <message>
        <source>1 archive: %1</source>
        <translation>1 archive : %1</translation>
    </message>
    <message>
        <source>%1 archives: %2</source>
        <translation>%1 archives : %2</translation>
    </message>
    <message>
        <source>%1 more for other causes (see the details).</source>
        <translation>%1 de plus pour d’autres causes (voir les détails).</translation>
    </message>
    <message>
        <source>The following files were not unzipped.</source>
        <translation>Les fichiers suivants n’ont pas été extraits.</translation>
    </message>
    <message>
        <source><byte value="xd"/>
... and %1 more (see the details)</source>
        <translation><byte value="xd"/>
... et %1 de plus (voir les détails)</translation>
    </message>
    <message>
        <source>Not reached: the destination&#x27;s disk is full.</source>
        <translation>Non atteinte : le disque de la destination est plein.</translation>
    </message>
    <message>
        <source>Not reached: the batch was cancelled.</source>
        <translation>Non atteinte : le lot a été annulé.</translation>
    </message>
    <message>
        <source>%1 of %2 entries extracted</source>
        <translation>%1 entrées sur %2 extraites</translation>
    </message>
    <message>
        <source>Cancelled; %1.</source>
        <translation>Annulée ; %1.</translation>
    </message>
    <message>
        <source>Cancelled while %1 was being written (it was not kept); %2.</source>
        <translation>Annulée pendant l’écriture de %1 (non conservé) ; %2.</translation>
    </message>
    <message>
        <source>Cancelled while %1 were being written (they were not kept); %2.</source>
        <translation>Annulée pendant l’écriture de %1 (non conservés) ; %2.</translation>
    </message>
    <message>
        <source> These entries failed:</source>
        <translation> Ces entrées ont échoué :</translation>
    </message>
    <message>
        <source>Stopped: the destination&#x27;s disk is full (%1); these entries failed:</source>
        <translation>Arrêtée : le disque de la destination est plein (%1) ; ces entrées ont échoué :</translation>
    </message>
    <message>
        <source>Recovered from a damaged archive (%1 extracted): %2.</source>
        <translation>Récupérée d’une archive endommagée (%1 extraites) : %2.</translation>
    </message>
    <message>
        <source>1 entry</source>
        <translation>1 entrée</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%1 entrées</translation>
    </message>
    <message>
        <source>Nothing was extracted: %1</source>
        <translation>Rien n’a été extrait : %1</translation>
    </message>
    <message>
        <source>Nothing was extracted (%1); these entries failed:</source>
        <translation>Rien n’a été extrait (%1) ; ces entrées ont échoué :</translation>
    </message>
    <message>
        <source>Partly extracted (%1); these entries failed:</source>
        <translation>Extraite en partie (%1) ; ces entrées ont échoué :</translation>
    </message>
    <message>
        <source>
    and %1 more</source>
        <translation>
    et %1 de plus</translation>
    </message>
    <message>
        <source>The batch was cancelled during archive %1 of %2.
</source>
        <translation>Le lot a été annulé pendant l’archive %1 sur %2.
</translation>
    </message>
    <message>
        <source>The destination&#x27;s disk was full during archive %1 of %2</source>
        <translation>Le disque de la destination était plein pendant l’archive %1 sur %2</translation>
    </message>
    <message>
        <source>; the archives after it were not started.
</source>
        <translation> ; les archives suivantes n’ont pas été commencées.
</translation>
    </message>
    <message>
        <source>The batch was cancelled between archives.
</source>
        <translation>Le lot a été annulé entre deux archives.
</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>an unknown fault occurred</source>
        <translation>une erreur inconnue s’est produite</translation>
    </message>
</context>
<context>
    <name>DestinationCheck</name>
    <message>
        <source>The destination folder</source>
        <translation>Le dossier de destination</translation>
    </message>
    <message>
        <source>The destination folder &quot;%1&quot;</source>
        <translation>Le dossier de destination « %1 »</translation>
    </message>
    <message>
        <source> no longer exists.</source>
        <translation> n’existe plus.</translation>
    </message>
    <message>
        <source> is not a folder.</source>
        <translation> n’est pas un dossier.</translation>
    </message>
    <message>
        <source> cannot be written to (%1).</source>
        <translation> n’est pas accessible en écriture (%1).</translation>
    </message>
</context>
<context>
    <name>FittingMessageBox</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
</context>
<context>
    <name>InformationMessage</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>An unknown fault occurred</source>
        <translation>Une erreur inconnue s’est produite</translation>
    </message>
</context>
<context>
    <name>TDirectoryListBox</name>
    <message>
        <source>Cannot open the folder &quot;%1&quot;: %2</source>
        <translation>Impossible d’ouvrir le dossier « %1 » : %2</translation>
    </message>
</context>
<context>
    <name>TfmAboutQuennetSoftware</name>
    <message>
        <source>About Quennet Orbisk</source>
        <translation>À propos de Quennet Orbisk</translation>
    </message>
    <message>
        <source>Quennet Orbisk</source>
        <translation>Quennet Orbisk</translation>
    </message>
    <message>
        <source>Quennet Orbisk. Unzip multiple files · version 1.0. Quennet Software</source>
        <translation>Quennet Orbisk. Extraire plusieurs fichiers zip · version 1.0. Quennet Software</translation>
    </message>
    <message>
        <source>Contact address</source>
        <translation>Adresse de contact</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
</context>
<context>
    <name>TfmAddNewDirectory</name>
    <message>
        <source>Add New Directory</source>
        <translation>Nouveau dossier</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>New folder name</source>
        <translation>Nom du nouveau dossier</translation>
    </message>
    <message>
        <source>The name of the folder to create in the destination folder</source>
        <translation>Le nom du dossier à créer dans le dossier de destination</translation>
    </message>
</context>
<context>
    <name>TfmOrbisk</name>
    <message>
        <source>Orbisk</source>
        <translation>Orbisk</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Unzips the archives of the list into the chosen folder</source>
        <translation>Extrait les archives de la liste dans le dossier choisi</translation>
    </message>
    <message>
        <source>Archives to unzip</source>
        <translation>Archives à extraire</translation>
    </message>
    <message>
        <source>The zip archives to extract, sorted by name</source>
        <translation>Les archives zip à extraire, triées par nom</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>&amp;Choose Files</source>
        <translation>&amp;Parcourir…</translation>
    </message>
    <message>
        <source>Choose Files</source>
        <translation>Choisir les fichiers</translation>
    </message>
    <message>
        <source>Adds zip archives to the list</source>
        <translation>Ajoute des archives zip à la liste</translation>
    </message>
    <message>
        <source>Unzip To</source>
        <translation>Cible</translation>
    </message>
    <message>
        <source>The folder the archives are extracted into</source>
        <translation>Le dossier dans lequel les archives sont extraites</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;Delete Selected</source>
        <translation>&amp;Retirer la sélection</translation>
    </message>
    <message>
        <source>&amp;Create New Directory</source>
        <translation>&amp;Créer un nouveau dossier</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
    <message>
        <source>Cannot create the folder &quot;%1&quot;: %2</source>
        <translation>Impossible de créer le dossier « %1 » : %2</translation>
    </message>
    <message>
        <source>Zip Files</source>
        <translation>Fichiers zip</translation>
    </message>
    <message>
        <source>Unzipping finished</source>
        <translation>Extraction terminée</translation>
    </message>
    <message>
        <source>&amp;Show Files</source>
        <translation>&amp;Afficher les fichiers</translation>
    </message>
    <message>
        <source>These are not existing .zip files and were left out:
</source>
        <translation>Ces noms ne sont pas des fichiers .zip existants et ont été ignorés :
</translation>
    </message>
</context>
</TS>
