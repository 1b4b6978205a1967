# Types command lines followed by <TAB> into an interactive zsh on a
# pseudo-terminal, with compinit loading _tarvik from FUNCTIONS-DIR, and compares
# the matches each completion offers with the expected ones. Keeps its files in WORK-DIR.
#   zsh -f zsh_complete.zsh FUNCTIONS-DIR WORK-DIR
zmodload zsh/zpty || { print -u2 "FAIL: no zsh/zpty"; exit 1 }
fndir=$1 work=$2
# The completions look at the files of the current directory: only these.
mkdir -p $work/cwd/missions && : >| $work/cwd/notes.jsonl && cd $work/cwd || exit 1
matches=$work/matches sync=$work/sync

zpty tarvik 'zsh -f -i'
zpty -w tarvik "PS1='> '; fpath=($fndir \$fpath); autoload -Uz compinit; compinit -d $work/dump"
# Every match a completion adds is also written to the matches file.
zpty -w tarvik "compadd() { local -a m; builtin compadd -O m \"\$@\"; (( \$#m )) && print -rl -- \$m >> $matches; builtin compadd \"\$@\" }"

# Waits until the shell has run everything typed so far.
integer step=0
settle() {
  (( step++ ))
  zpty -w tarvik "print $step >| $sync"
  repeat 200; do
    [[ -f $sync && $(<$sync) == $step ]] && return 0
    sleep 0.05
  done
  print -u2 "FAIL: the shell stopped answering"
  zpty -d tarvik
  exit 1
}
settle

integer failures=0
# expect LINE MATCH...
expect() {
  local line=$1; shift
  local -a want got
  want=(${(o)@})
  : >| $matches
  zpty -w -n tarvik "$line"$'\t'$'\C-u'
  settle
  got=(${(ou)${(f)"$(<$matches)"}})
  if [[ "$got" != "$want" ]]; then
    print -u2 -r -- "FAIL: $line<TAB>: got [$got], want [$want]"
    (( failures++ ))
  fi
}

expect 'tarvik ' ask brief debrief hint login report start submit
expect 'tarvik st' start
expect 'tarvik start --sk' --skin
expect 'tarvik start --skin ' enterprise story
expect 'tarvik start --skin=' enterprise story
expect 'tarvik start m001 --stack ' java-spring python
expect 'tarvik start --level ' beginner intermediate advanced
expect 'tarvik hint --level ' 1 2 3
expect 'tarvik submit --dir ' missions
expect 'tarvik submit --transcript ' missions notes.jsonl
expect 'tarvik report --' --json
expect 'tarvik login --token '
expect 'tarvik start -- --s'

zpty -d tarvik
(( failures == 0 ))
