/* A plug-in that damages the runner's backup archive and then fails its work, so that the
   restore that follows finds a corrupted archive. The archive is UpdateBackup.bkp in the
   runner's working folder, a folder inside TMPDIR; its second half is overwritten. */
#include <dirent.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static void DamageArchive(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 || info.st_size < 2)
        return;
    FILE* file = fopen(path, "r+b");
    if (!file)
        return;
    fseek(file, info.st_size / 2, SEEK_SET);
    for (off_t at = info.st_size / 2; at < info.st_size; ++at)
        fputc(0x5A, file);
    fclose(file);
}

bool IsUpdateComplete(const char* user, const char* password, const char* database) {
    (void)user;
    (void)password;
    (void)database;
    const char* tmp = getenv("TMPDIR");
    DIR* folder = opendir(tmp ? tmp : "/tmp");
    if (!folder)
        return false;
    for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
        if (entry->d_name[0] != '{')
            continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s/UpdateBackup.bkp", tmp ? tmp : "/tmp", entry->d_name);
        DamageArchive(path);
    }
    closedir(folder);
    return false;
}
