try {
  if (localStorage.getItem('studio-appearance') === 'dark') {
    document.documentElement.setAttribute('data-appearance', 'dark');
  }
} catch (_) {}
