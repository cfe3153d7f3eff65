// PCANSI.COM: the board's ANSI loader. Nothing needs loading here.
int main() { return 0; }
