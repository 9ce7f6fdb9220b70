// An empty program: linked with one target alone, its link line shows everything that target brings.
int main() { return 0; }
