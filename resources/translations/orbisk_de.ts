<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BatchProgress</name>
    <message>
        <source>Unzipping</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>Unzipping progress</source>
        <translation>Fortschritt des Entpackens</translation>
    </message>
    <message>
        <source>Bytes extracted of the batch&#x27;s total</source>
        <translation>Entpackte Bytes von der Gesamtgröße des Stapels</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Reading the archives</source>
        <translation>Die Archive werden gelesen</translation>
    </message>
    <message>
        <source>Reading archive %1 of %2: %3</source>
        <translation>Archiv %1 von %2 wird gelesen: %3</translation>
    </message>
    <message>
        <source>Unzipping archive %1 of %2: %3</source>
        <translation>Archiv %1 von %2 wird entpackt: %3</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source> · %1 elapsed</source>
        <translation> · %1 vergangen</translation>
    </message>
    <message>
        <source> · about %1 left</source>
        <translation> · noch etwa %1</translation>
    </message>
    <message>
        <source>%1 elapsed</source>
        <translation>%1 vergangen</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen …</translation>
    </message>
</context>
<context>
    <name>BatchQuestions</name>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>
and %1 more</source>
        <translation>
und %1 weitere</translation>
    </message>
    <message>
        <source>Not Enough Space</source>
        <translation>Nicht genug Platz</translation>
    </message>
    <message>
        <source>The archives hold %1; the destination has %2 free.</source>
        <translation>Die Archive enthalten %1; am Ziel sind %2 frei.</translation>
    </message>
    <message>
        <source>Extracting stops when the disk is full; what was extracted by then stays.</source>
        <translation>Das Entpacken hält an, wenn der Datenträger voll ist; was bis dahin entpackt wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>Extract Anyway</source>
        <translation>Trotzdem entpacken</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>1 file in the destination would be replaced.</source>
        <translation>1 Datei am Ziel würde ersetzt.</translation>
    </message>
    <message>
        <source>%1 in the destination would be replaced.</source>
        <translation>%1 am Ziel würden ersetzt.</translation>
    </message>
    <message>
        <source>1 file is in more than one archive of this batch; the later archive&#x27;s copy would replace the earlier one.</source>
        <translation>1 Datei ist in mehr als einem Archiv dieses Stapels; die Kopie aus dem späteren Archiv würde die frühere ersetzen.</translation>
    </message>
    <message>
        <source>%1 are in more than one archive of this batch; the later archive&#x27;s copies would replace the earlier ones.</source>
        <translation>%1 sind in mehr als einem Archiv dieses Stapels; die Kopien aus dem späteren Archiv würden die früheren ersetzen.</translation>
    </message>
    <message>
        <source>
and %1 more (see the details)</source>
        <translation>
und %1 weitere (siehe Details)</translation>
    </message>
    <message>
        <source>In the destination already:</source>
        <translation>Schon am Ziel:</translation>
    </message>
    <message>
        <source>In more than one archive:</source>
        <translation>In mehr als einem Archiv:</translation>
    </message>
    <message>
        <source>Replace Files?</source>
        <translation>Dateien ersetzen?</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>Alle ersetzen</translation>
    </message>
    <message>
        <source>Keep Existing</source>
        <translation>Vorhandene behalten</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message>
        <source>%1 of %2 files were unzipped sucessfully.</source>
        <translation>%1 von %2 Dateien wurden erfolgreich entpackt.</translation>
    </message>
    <message>
        <source>1 file already in the destination was kept.</source>
        <translation>1 Datei, die schon am Ziel war, wurde behalten.</translation>
    </message>
    <message>
        <source>%1 files already in the destination were kept.</source>
        <translation>%1 Dateien, die schon am Ziel waren, wurden behalten.</translation>
    </message>
    <message>
        <source>The destination&#x27;s disk is full.</source>
        <translation>Der Datenträger des Ziels ist voll.</translation>
    </message>
    <message>
        <source>The batch was cancelled.</source>
        <translation>Der Stapel wurde abgebrochen.</translation>
    </message>
    <message>
        <source>An unexpected fault stopped the extraction.</source>
        <translation>Ein unerwarteter Fehler hat das Entpacken beendet.</translation>
    </message>
    <message>
        <source>The most common causes:</source>
        <translation>Die häufigsten Ursachen:</translation>
    </message>
    <message>
        <source>1 archive: %1</source>
        <translation>1 Archiv: %1</translation>
    </message>
    <message>
        <source>%1 archives: %2</source>
        <translation>%1 Archive: %2</translation>
    </message>
    <message>
        <source>%1 more for other causes (see the details).</source>
        <translation>%1 weitere aus anderen Gründen (siehe Details).</translation>
    </message>
    <message>
        <source>The following files were not unzipped.</source>
        <translation>Die folgenden Dateien wurden nicht entpackt.</translation>
    </message>
    <message>
        <source><byte value="xd"/>
... and %1 more (see the details)</source>
        <translation><byte value="xd"/>
... und %1 weitere (siehe Details)</translation>
    </message>
    <message>
        <source>Not reached: the destination&#x27;s disk is full.</source>
        <translation>Nicht erreicht: Der Datenträger des Ziels ist voll.</translation>
    </message>
    <message>
        <source>Not reached: the batch was cancelled.</source>
        <translation>Nicht erreicht: Der Stapel wurde abgebrochen.</translation>
    </message>
    <message>
        <source>%1 of %2 entries extracted</source>
        <translation>%1 von %2 Einträgen entpackt</translation>
    </message>
    <message>
        <source>Cancelled; %1.</source>
        <translation>Abgebrochen; %1.</translation>
    </message>
    <message>
        <source>Cancelled while %1 was being written (it was not kept); %2.</source>
        <translation>Abgebrochen, während %1 geschrieben wurde (nicht behalten); %2.</translation>
    </message>
    <message>
        <source>Cancelled while %1 were being written (they were not kept); %2.</source>
        <translation>Abgebrochen, während %1 geschrieben wurden (nicht behalten); %2.</translation>
    </message>
    <message>
        <source> These entries failed:</source>
        <translation> Diese Einträge sind fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Stopped: the destination&#x27;s disk is full (%1); these entries failed:</source>
        <translation>Angehalten: Der Datenträger des Ziels ist voll (%1); diese Einträge sind fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Recovered from a damaged archive (%1 extracted): %2.</source>
        <translation>Aus einem beschädigten Archiv gerettet (%1 entpackt): %2.</translation>
    </message>
    <message>
        <source>1 entry</source>
        <translation>1 Eintrag</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%1 Einträge</translation>
    </message>
    <message>
        <source>Nothing was extracted: %1</source>
        <translation>Nichts wurde entpackt: %1</translation>
    </message>
    <message>
        <source>Nothing was extracted (%1); these entries failed:</source>
        <translation>Nichts wurde entpackt (%1); diese Einträge sind fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Partly extracted (%1); these entries failed:</source>
        <translation>Teilweise entpackt (%1); diese Einträge sind fehlgeschlagen:</translation>
    </message>
    <message>
        <source>
    and %1 more</source>
        <translation>
    und %1 weitere</translation>
    </message>
    <message>
        <source>The batch was cancelled during archive %1 of %2.
</source>
        <translation>Der Stapel wurde während Archiv %1 von %2 abgebrochen.
</translation>
    </message>
    <message>
        <source>The destination&#x27;s disk was full during archive %1 of %2</source>
        <translation>Der Datenträger des Ziels war während Archiv %1 von %2 voll</translation>
    </message>
    <message>
        <source>; the archives after it were not started.
</source>
        <translation>; die Archive danach wurden nicht begonnen.
</translation>
    </message>
    <message>
        <source>The batch was cancelled between archives.
</source>
        <translation>Der Stapel wurde zwischen zwei Archiven abgebrochen.
</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>an unknown fault occurred</source>
        <translation>ein unbekannter Fehler ist aufgetreten</translation>
    </message>
</context>
<context>
    <name>DestinationCheck</name>
    <message>
        <source>The destination folder</source>
        <translation>Der Zielordner</translation>
    </message>
    <message>
        <source>The destination folder &quot;%1&quot;</source>
        <translation>Der Zielordner „%1“</translation>
    </message>
    <message>
        <source> no longer exists.</source>
        <translation> existiert nicht mehr.</translation>
    </message>
    <message>
        <source> is not a folder.</source>
        <translation> ist kein Ordner.</translation>
    </message>
    <message>
        <source> cannot be written to (%1).</source>
        <translation> kann nicht beschrieben werden (%1).</translation>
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
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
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
        <translation>Ein unbekannter Fehler ist aufgetreten</translation>
    </message>
</context>
<context>
    <name>TDirectoryListBox</name>
    <message>
        <source>Cannot open the folder &quot;%1&quot;: %2</source>
        <translation>Der Ordner „%1“ kann nicht geöffnet werden: %2</translation>
    </message>
</context>
<context>
    <name>TfmAboutQuennetSoftware</name>
    <message>
        <source>About Quennet Orbisk</source>
        <translation>Über Quennet Orbisk</translation>
    </message>
    <message>
        <source>Quennet Orbisk</source>
        <translation>Quennet Orbisk</translation>
    </message>
    <message>
        <source>Quennet Orbisk. Unzip multiple files · version 1.0. Quennet Software</source>
        <translation>Quennet Orbisk. Mehrere ZIP-Dateien entpacken · Version 1.0. Quennet Software</translation>
    </message>
    <message>
        <source>Contact address</source>
        <translation>Kontaktadresse</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfmAddNewDirectory</name>
    <message>
        <source>Add New Directory</source>
        <translation>Neuen Ordner anlegen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>New folder name</source>
        <translation>Name des neuen Ordners</translation>
    </message>
    <message>
        <source>The name of the folder to create in the destination folder</source>
        <translation>Der Name des Ordners, der im Zielordner angelegt wird</translation>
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
        <translation>Entpackt die Archive der Liste in den gewählten Ordner</translation>
    </message>
    <message>
        <source>Archives to unzip</source>
        <translation>Zu entpackende Archive</translation>
    </message>
    <message>
        <source>The zip archives to extract, sorted by name</source>
        <translation>Die zu entpackenden ZIP-Archive, nach Namen sortiert</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Choose Files</source>
        <translation>&amp;Auswählen</translation>
    </message>
    <message>
        <source>Choose Files</source>
        <translation>Dateien auswählen</translation>
    </message>
    <message>
        <source>Adds zip archives to the list</source>
        <translation>Fügt der Liste ZIP-Archive hinzu</translation>
    </message>
    <message>
        <source>Unzip To</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>The folder the archives are extracted into</source>
        <translation>Der Ordner, in den die Archive entpackt werden</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Delete Selected</source>
        <translation>Auswahl &amp;entfernen</translation>
    </message>
    <message>
        <source>&amp;Create New Directory</source>
        <translation>Neuen &amp;Ordner anlegen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>Cannot create the folder &quot;%1&quot;: %2</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Zip Files</source>
        <translation>ZIP-Dateien</translation>
    </message>
    <message>
        <source>Unzipping finished</source>
        <translation>Entpacken beendet</translation>
    </message>
    <message>
        <source>&amp;Show Files</source>
        <translation>Dateien an&amp;zeigen</translation>
    </message>
    <message>
        <source>These are not existing .zip files and were left out:
</source>
        <translation>Diese Namen sind keine vorhandenen .zip-Dateien und wurden ausgelassen:
</translation>
    </message>
</context>
</TS>
