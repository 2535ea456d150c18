# fish completion for numbrix-import: the vCard or CSV files (or --vdir
# DIR), then the phonebook. The values of --codepage come from the program itself.
function __numbrix_import_codepages
    set -l program (commandline -opc)[1]
    $program --codepage list 2>/dev/null
    echo list
end

complete -c numbrix-import -F
complete -c numbrix-import -s o -l output -r -F -d 'write the new phonebook to a file'
complete -c numbrix-import -l no-backup -d 'keep no copy of the old phonebook'
complete -c numbrix-import -s n -l dry-run -d 'print each change and write nothing'
complete -c numbrix-import -l codepage -x -a '(__numbrix_import_codepages)' -d 'the DOS code page of the phonebook'
complete -c numbrix-import -l translit -d 'transliterate characters the code page lacks'
complete -c numbrix-import -l vdir -x -a '(__fish_complete_directories)' -d 'bring home what an address book did in a vdir'
complete -c numbrix-import -l force-delete -d 'let --vdir remove more than half of the records'
complete -c numbrix-import -l book -x -d "the phonebook's name in its UIDs"
complete -c numbrix-import -l settle -d "settle a vdirsyncer conflict of two copies of one card"
complete -c numbrix-import -s q -l quiet -d 'say only what is refused'
complete -c numbrix-import -s h -l help -d 'show the help and exit'
complete -c numbrix-import -l version -d 'show the version and exit'
